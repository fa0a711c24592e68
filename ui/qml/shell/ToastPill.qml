// The transient notice: a pill that drops in at the top centre, coloured and iconed by its kind.
// It has no timer of its own; it stays until its close button is used or the controller hides it.
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Nimbral

Item {
    id: toast
    required property MainWindow app
    // Follows toast-visible; the close button drops it at once, before toast-visible itself goes false.
    property bool shown: app.toastVisible
    readonly property int kind: app.toastKind
    readonly property color accent: kind === 0 ? "#4FD1C5" : kind === 1 ? "#F87171" : kind === 2 ? "#A9C0BB" : "#EBB34B"
    readonly property string glyph: kind === 0 ? "check-mark" : kind === 1 ? "warning-triangle"
                                  : kind === 2 ? "info-circle" : "exclamation-circle"
    readonly property bool tinted: kind !== 0 && kind !== 2

    Connections {
        target: toast.app
        function onToastVisibleChanged() { toast.shown = toast.app.toastVisible }
    }

    // As wide as its message, but never wider than the window: a longer message (a folder's path)
    // elides in its middle.
    readonly property real fullWidth: message.implicitWidth + 80
    readonly property bool narrowed: width < fullWidth
    width: Math.min(fullWidth, Math.max(120, (parent ? parent.width : 0) - 32))
    height: 44
    x: ((parent ? parent.width : 0) - width) / 2
    y: shown ? 16 : -50
    opacity: shown ? 1 : 0
    // Faded out, the pill is out of the accessibility tree as well as out of sight.
    visible: opacity > 0
    Behavior on y { NumberAnimation { duration: 400; easing.type: Easing.Bezier; easing.bezierCurve: Motion.backOut } }
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: Motion.easeOut } }

    DropShadow {
        anchors.fill: pill
        source: pill
        verticalOffset: 8
        radius: 20
        samples: 41
        color: "#72000000"
    }
    Rectangle {
        id: pill
        anchors.fill: parent
        radius: 14
        color: toast.tinted ? Qt.tint("#232025", Qt.rgba(toast.accent.r, toast.accent.g, toast.accent.b, 0.08)) : "#232025"
        border.width: 1
        border.color: toast.tinted ? Qt.rgba(toast.accent.r, toast.accent.g, toast.accent.b, 0.25) : Qt.rgba(1, 1, 1, 0.14)
    }
    Item {
        id: content
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: content.width; height: content.height; radius: 14 }
        }
        Rectangle { width: 3; height: 44; color: toast.accent }
        RowLayout {
            x: 16; y: 12
            width: parent.width - 32
            height: 20
            spacing: 10
            Item {
                Layout.preferredWidth: 14; Layout.preferredHeight: 20
                SvgIcon {
                    id: kindIcon
                    objectName: "toastIcon"
                    property real side: toast.shown ? 14 : 5.6
                    Behavior on side {
                        SequentialAnimation {
                            PauseAnimation { duration: 120 }
                            NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: Motion.backOut }
                        }
                    }
                    width: side; height: side
                    anchors.centerIn: parent
                    glyph: toast.glyph
                    tint: toast.accent
                }
            }
            Text {
                id: message
                objectName: "toastText"
                Layout.fillWidth: toast.narrowed
                Layout.preferredWidth: implicitWidth; Layout.preferredHeight: 20
                text: toast.app.toastText
                textFormat: Text.PlainText
                elide: toast.narrowed ? Text.ElideMiddle : Text.ElideNone
                font.pixelSize: 13; font.weight: 500
                color: "#F0F0F2"
                verticalAlignment: Text.AlignVCenter
                Accessible.name: text
            }
            NoticeCloseButton {
                objectName: "toastCloseButton"
                Layout.preferredWidth: 20; Layout.preferredHeight: 20
                crossTint: "#F0F0F2"
                onClicked: {
                    toast.shown = false
                    toast.app.toastVisible = false
                    toast.app.invoke_toast_closed()
                }
            }
        }
    }
}
