# The files the installed tree and the package hold, below the prefix /usr, sorted.
# Sourced by the package checks. In: APP_ID, ICON_SIZES (space separated).
expected_tree() {
    {
        echo "usr/bin/tovalo"
        echo "usr/share/applications/${APP_ID}.desktop"
        echo "usr/share/dbus-1/services/${APP_ID}.service"
        echo "usr/share/doc/tovalo/changelog.gz"
        echo "usr/share/doc/tovalo/copyright"
        echo "usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg"
        echo "usr/share/icons/hicolor/symbolic/apps/${APP_ID}-symbolic.svg"
        for size in ${ICON_SIZES}; do
            echo "usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png"
        done
        echo "usr/share/man/man1/tovalo.1.gz"
        echo "usr/share/metainfo/${APP_ID}.metainfo.xml"
    } | LC_ALL=C sort
}
