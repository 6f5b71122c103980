<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
    <name>WindowSelectionController</name>
    <message>
        <location filename="../src/picker/candidate_texts.cpp" line="+20"/>
        <location filename="../src/picker/hud_content.cpp" line="-43"/>
        <source>Unknown App</source>
        <extracomment>Shown in the window picker for a window whose application has no name.</extracomment>
        <translation>未知应用</translation>
    </message>
</context>
</TS>
