<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutView</name>
    <message>
        <location filename="../src/screens/about_view.cpp" line="+14"/>
        <source>Updates</source>
        <translation>更新</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Automatically check for updates</source>
        <translation>自动检查更新</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Automatically download updates</source>
        <translation>自动下载更新</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Check Now</source>
        <translation>立即检查</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Always keep any window on top</source>
        <translation>让任意窗口始终置顶</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Version %1</source>
        <extracomment>%1 is the version number, e.g. 1.2.0.</extracomment>
        <translation>版本 %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Updates come with your system&apos;s package manager.</source>
        <translation>更新由系统的软件包管理器提供。</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Tovalo mirrors the window you pick above all others, live.</source>
        <translation>Tovalo 将你选中的窗口实时显示在所有其他窗口之上。</translation>
    </message>
</context>
<context>
    <name>FooterLinks</name>
    <message>
        <location filename="../src/screens/footer_link.cpp" line="+59"/>
        <source>Home</source>
        <extracomment>Footer link to the maker&apos;s home page.</extracomment>
        <translation>主页</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Privacy</source>
        <translation>隐私</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Terms</source>
        <translation>条款</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Contact Us</source>
        <translation>联系我们</translation>
    </message>
</context>
<context>
    <name>GeneralSettingsView</name>
    <message>
        <location filename="../src/screens/general_settings_texts.cpp" line="+8"/>
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Shortcuts</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Appearance:</source>
        <translation>外观：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System Default</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Launch at Login:</source>
        <translation>登录时启动：</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Show in Tray:</source>
        <extracomment>The icon in the desktop&apos;s system tray (notification area).</extracomment>
        <translation>在托盘中显示：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Activation Mode:</source>
        <translation>激活方式：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hover</source>
        <translation>悬停</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Click</source>
        <translation>点击</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Choose how pinned windows behave.</source>
        <translation>选择置顶窗口的交互方式。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Button Position:</source>
        <translation>按钮位置：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Top Left</source>
        <translation>左上角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Top Right</source>
        <translation>右上角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bottom Left</source>
        <translation>左下角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bottom Right</source>
        <translation>右下角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Choose where the control button appears on pinned windows.</source>
        <translation>选择控制按钮在置顶窗口上显示的位置。</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opacity:</source>
        <translation>不透明度：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Excluded Apps:</source>
        <translation>排除的应用：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Manage</source>
        <translation>管理</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Apps in this list won’t appear in the window picker.</source>
        <translation>此列表中的应用不会出现在窗口选择器中。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Select Application</source>
        <translation>选择应用</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Language:</source>
        <translation>语言：</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>System</source>
        <extracomment>Follow the desktop&apos;s language.</extracomment>
        <translation>跟随系统</translation>
    </message>
</context>
<context>
    <name>OverlayControls</name>
    <message>
        <location filename="../src/pinning/overlay_controls_texts.cpp" line="+7"/>
        <source>Open Main Window</source>
        <translation>打开主窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Activation Mode</source>
        <translation>激活方式</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Hover</source>
        <extracomment>Activation mode: the source window comes forward while the pointer rests on the overlay.</extracomment>
        <translation>悬停</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Click</source>
        <extracomment>Activation mode: a click on the overlay brings the source window forward.</extracomment>
        <translation>点击</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>None</source>
        <extracomment>Activation mode: the overlay never hands the pointer over; clicks fall through.</extracomment>
        <translation>无</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Button Position</source>
        <translation>按钮位置</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Top Left</source>
        <translation>左上角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Top Right</source>
        <translation>右上角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bottom Left</source>
        <translation>左下角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bottom Right</source>
        <translation>右下角</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opacity</source>
        <translation>不透明度</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Auto Unpin</source>
        <translation>自动取消置顶</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 min to unpin</source>
        <extracomment>%1 stands for the minutes field the user types into: &quot;[ 5 ] min to unpin&quot;. Put it where the sentence needs the number.</extracomment>
        <translation>%1 分钟后取消置顶</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unpin in</source>
        <extracomment>Followed by the remaining time, as in &quot;Unpin in 01:59&quot;.</extracomment>
        <translation>取消置顶倒计时</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
</context>
<context>
    <name>PermissionView</name>
    <message>
        <location filename="../src/screens/permission_view.cpp" line="+65"/>
        <source>App Permissions</source>
        <translation>应用权限</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Screen Recording</source>
        <translation>屏幕录制</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Used to show live previews and keep windows on top. Tovalo processes everything locally on your computer. Nothing is ever uploaded.</source>
        <translation>用于显示实时预览并让窗口保持置顶。Tovalo 的所有处理都在你的电脑本地完成，不会上传任何内容。</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>The X server does not offer the Composite, Damage and RENDER extensions that live pictures of windows need. Start Tovalo in a desktop session whose X server offers them, as Xorg and Xwayland do.</source>
        <extracomment>X11 terms: Composite, Damage and RENDER are the X server&apos;s extension names.</extracomment>
        <translation>X 服务器未提供窗口实时画面所需的 Composite、Damage 和 RENDER 扩展。请在提供这些扩展的桌面会话中启动 Tovalo（Xorg 和 Xwayland 都提供）。</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+19"/>
        <source>Check Again</source>
        <translation>重新检查</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Accessibility</source>
        <translation>辅助功能</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lets Tovalo control and manage windows for pinning. Permissions are used only on your computer and never leave it.</source>
        <translation>允许 Tovalo 控制和管理窗口以便置顶。权限仅在你的电脑上使用，绝不会离开它。</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>No window manager that follows the EWMH standard is running, so Tovalo cannot follow, raise or list windows. Start one (Openbox, Xfwm4, KWin or Mutter, for example), then come back to this window.</source>
        <extracomment>EWMH is the standard name of the window-manager hints; keep it.</extracomment>
        <translation>没有运行遵循 EWMH 标准的窗口管理器，因此 Tovalo 无法跟随、提升或列出窗口。请启动一个窗口管理器（例如 Openbox、Xfwm4、KWin 或 Mutter），然后回到此窗口。</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Once both are in place, come back to this window: Tovalo checks again by itself.</source>
        <translation>两项都就绪后，回到此窗口即可：Tovalo 会自动重新检查。</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>This is a Wayland session. Tovalo sees and pins only windows of X11 applications (run through Xwayland); windows of native Wayland applications are not listed, and global shortcuts work only while an X11 window is in front.</source>
        <translation>这是一个 Wayland 会话。Tovalo 只能看到并置顶 X11 应用（通过 Xwayland 运行）的窗口；原生 Wayland 应用的窗口不会列出，且全局快捷键仅在 X11 窗口位于前台时有效。</translation>
    </message>
</context>
<context>
    <name>QtSettingsPage</name>
    <message>
        <location filename="../src/platform/qt/qt_settings_page.cpp" line="+374"/>
        <source>Other Application…</source>
        <extracomment>Opens a file dialog for an application that is not in the list.</extracomment>
        <translation>其他应用…</translation>
    </message>
</context>
<context>
    <name>SelectionInfoOverlay</name>
    <message>
        <location filename="../src/picker/hud_content.cpp" line="+59"/>
        <source>This app is excluded</source>
        <extracomment>Window picker headline over a window of an application the user excluded.</extracomment>
        <translation>此应用已被排除</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Manage exclusions in Settings · Press Esc to exit</source>
        <translation>在设置中管理排除项 · 按 Esc 退出</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Unpin Window</source>
        <extracomment>Window picker headline over a window that is already pinned.</extracomment>
        <translation>取消置顶窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Click to unpin this window · Press Esc to exit</source>
        <translation>点击以取消置顶此窗口 · 按 Esc 退出</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pin Window</source>
        <extracomment>Window picker headline over a window that can be pinned.</extracomment>
        <translation>置顶窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Click to pin this window · Press Esc to exit</source>
        <translation>点击以置顶此窗口 · 按 Esc 退出</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>No windows available</source>
        <extracomment>Window picker headline when there is no window that could be pinned.</extracomment>
        <translation>没有可用的窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open a window to pin · Press Esc to exit</source>
        <translation>打开一个窗口以置顶 · 按 Esc 退出</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Select a window</source>
        <extracomment>Window picker headline while the pointer is over no window.</extracomment>
        <translation>选择一个窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Click a window to pin or unpin · Press Esc to exit</source>
        <translation>点击窗口以置顶或取消置顶 · 按 Esc 退出</translation>
    </message>
</context>
<context>
    <name>ShortcutsSettingsTab</name>
    <message>
        <location filename="../src/app/shortcuts_settings_tab.cpp" line="+47"/>
        <source>Show Main Window</source>
        <translation>显示主窗口</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Select Window to Pin</source>
        <translation>选择要置顶的窗口</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unpin/Restore All Windows</source>
        <translation>取消置顶/恢复所有窗口</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Type a shortcut</source>
        <translation>请按下快捷键</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Record Shortcut</source>
        <translation>录制快捷键</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Show Main Window:</source>
        <translation>显示主窗口：</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Select Window to Pin:</source>
        <translation>选择要置顶的窗口：</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open the window picker to pin or unpin a window.</source>
        <translation>打开窗口选择器来置顶或取消置顶窗口。</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Unpin/Restore All Windows:</source>
        <translation>取消置顶/恢复所有窗口：</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unpins all windows; press again to restore.</source>
        <translation>取消置顶所有窗口；再按一次可恢复。</translation>
    </message>
    <message>
        <location line="+60"/>
        <source>Already used by “%1”.</source>
        <translation>已被“%1”使用。</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Another application uses this shortcut. Choose another.</source>
        <translation>另一个应用正在使用此快捷键，请选择其他组合。</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>This key cannot be used for a shortcut.</source>
        <translation>此按键不能用作快捷键。</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>This desktop offers no global shortcuts.</source>
        <translation>此桌面不支持全局快捷键。</translation>
    </message>
</context>
<context>
    <name>StatusMenu</name>
    <message>
        <location filename="../src/app/status_menu_controller.cpp" line="+26"/>
        <source>Select Window to Pin</source>
        <translation>选择要置顶的窗口</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Unpin/Restore All Windows</source>
        <translation>取消置顶/恢复所有窗口</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../src/app/window_list_menu.cpp" line="+39"/>
        <source>Window List</source>
        <translation>窗口列表</translation>
    </message>
    <message>
        <location filename="../src/app/window_list_menu.cpp" line="+13"/>
        <source>Loading windows…</source>
        <extracomment>Status bar menu placeholder while fetching window list</extracomment>
        <translation>正在加载窗口…</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Click a window below to Pin/Unpin</source>
        <translation>点击下方窗口以置顶/取消置顶</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>No windows available</source>
        <extracomment>Status bar menu placeholder when no windows can be pinned</extracomment>
        <translation>没有可用的窗口</translation>
    </message>
</context>
<context>
    <name>TopTabBar</name>
    <message>
        <location filename="../src/screens/top_tab_bar.cpp" line="+82"/>
        <source>Windows</source>
        <extracomment>Main window tab that shows the thumbnails of the open windows.</extracomment>
        <translation>窗口</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Settings</source>
        <extracomment>Main window tab with the settings.</extracomment>
        <translation>设置</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>About</source>
        <extracomment>Main window tab with the version and links.</extracomment>
        <translation>关于</translation>
    </message>
</context>
<context>
    <name>UpdateChecker</name>
    <message>
        <location filename="../src/app/feed_update_checker.cpp" line="+58"/>
        <source>Update Available</source>
        <translation>有可用更新</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Tovalo %1 is available. Choose Check Now in About to install it.</source>
        <extracomment>%1 is the new version number.</extracomment>
        <translation>Tovalo %1 已发布。在“关于”中选择“立即检查”即可安装。</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+29"/>
        <location line="+22"/>
        <source>Software Update</source>
        <translation>软件更新</translation>
    </message>
    <message>
        <location line="-48"/>
        <source>A new version of Tovalo is available: %1</source>
        <extracomment>%1 is the new version number.</extracomment>
        <translation>Tovalo 有新版本可用：%1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>You have %1. The package is checked before the system&apos;s package installer opens it.</source>
        <extracomment>%1 is the version running now.</extracomment>
        <translation>你当前的版本是 %1。安装包会先经过校验，再由系统的软件包安装器打开。</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Release Notes</source>
        <translation>发行说明</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Later</source>
        <translation>稍后</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>You&apos;re up to date!</source>
        <translation>已是最新版本！</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Tovalo %1 is currently the newest version available.</source>
        <extracomment>%1 is the version running now.</extracomment>
        <translation>Tovalo %1 是目前可用的最新版本。</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+16"/>
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The update was refused</source>
        <translation>更新被拒绝</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Update Error</source>
        <translation>更新出错</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The update information could not be loaded. Check your connection and try again later.</source>
        <translation>无法加载更新信息。请检查网络连接，稍后再试。</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The update information could not be read.</source>
        <translation>无法读取更新信息。</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The update could not be downloaded.</source>
        <translation>无法下载更新。</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The downloaded package does not match what the publisher signed, so it was not installed.</source>
        <translation>下载的安装包与发布者签名的内容不一致，因此未安装。</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The system&apos;s package installer could not be opened.</source>
        <translation>无法打开系统的软件包安装器。</translation>
    </message>
</context>
<context>
    <name>WindowSelectionController</name>
    <message>
        <location filename="../src/picker/candidate_texts.cpp" line="+20"/>
        <location filename="../src/picker/hud_content.cpp" line="-43"/>
        <source>Unknown App</source>
        <extracomment>Shown in the window picker for a window whose application has no name.</extracomment>
        <translation>未知应用</translation>
    </message>
</context>
<context>
    <name>WindowSnapshotView</name>
    <message>
        <location filename="../src/app/window_snapshot_view.cpp" line="+433"/>
        <source>Unknown Display</source>
        <translation>未知显示器</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Display %1: %2</source>
        <extracomment>A display button: the display&apos;s place in the list (from 1), its screen&apos;s name.</extracomment>
        <translation>显示器 %1：%2</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pinned: %1 · Selected: %2 · Total: %3</source>
        <extracomment>Status above the window cards: pinned windows of this display, marked cards, cards.</extracomment>
        <translation>已置顶：%1 · 已选择：%2 · 共计：%3</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Select windows to pin</source>
        <translation>选择要置顶的窗口</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Apply Pinning</source>
        <translation>应用置顶</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unpin All</source>
        <translation>全部取消置顶</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No windows available</source>
        <translation>没有可用的窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Please select a display</source>
        <translation>请选择一个显示器</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Select Window to Pin</source>
        <translation>选择要置顶的窗口</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Refresh Window List</source>
        <translation>刷新窗口列表</translation>
    </message>
</context>
</TS>
