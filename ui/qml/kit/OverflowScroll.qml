// A column of parts that scrolls only when it is given less height than they need. Its content is as tall
// as the larger of the view and `contentMinimum` (the least height the parts can be laid out in), so with
// room to spare the parts fill the view exactly and nothing scrolls, clips or shows a bar; in a shorter
// window they keep their least height and scroll with the wheel, a drag and the scroll bar, which then
// stays in sight so the page shows that it scrolls. Parts placed inside take their height from
// `contentHeight`.
import QtQuick
import QtQuick.Controls
import Nimbral

Flickable {
    id: view
    // The least height the parts inside can be laid out in.
    property real contentMinimum: 0
    readonly property bool overflows: contentMinimum > height + 0.5

    contentWidth: width
    contentHeight: Math.max(height, contentMinimum)
    interactive: overflows
    clip: overflows
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    // A view that grows, or parts that shrink, leave no empty space below the last part.
    onContentHeightChanged: keepInBounds()
    onHeightChanged: keepInBounds()
    function keepInBounds() { contentY = Math.max(0, Math.min(contentY, contentHeight - height)) }

    ScrollBar.vertical: SlimScrollBar { objectName: "overflowScrollBar" }
}
