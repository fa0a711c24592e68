// DIAGNOSTICS: "Test All DSP Modules" runs the self-test of every effect module while audio is loaded
// and no generation runs ("Load audio first" follows the label while nothing is loaded). Once a test
// has been asked for, its status line follows under a rule: a green check while it runs and when every
// module passed, a red cross and red text when it failed.
import QtQuick
import Nimbral

SettingsSection {
    id: section
    required property MainWindow app
    readonly property bool canTest: app.inputLoaded && !app.generating
    readonly property string status: app.moduleTestStatus
    readonly property bool failed: status.startsWith("Module test FAILED")

    title: "DIAGNOSTICS"
    glyph: "heartbeat"

    SettingsButtonRow {
        objectName: "testModulesButton"
        width: parent.width
        glyph: "play"
        label: "Test All DSP Modules"
        hint: section.app.inputLoaded ? "" : "Load audio first"
        active: section.canTest
        onActivated: {
            if (section.app.inputLoaded && !section.app.generating) section.app.invoke_test_all_modules()
        }
    }
    Loader {
        objectName: "moduleTestResult"
        active: section.status !== ""
        visible: active
        width: parent.width
        sourceComponent: Column {
            SettingsRowPart { width: parent.width }
            Item {
                width: parent.width
                height: 24
                readonly property color ink: section.failed ? Theme.danger : "#48BB78"
                SvgIcon {
                    objectName: "moduleTestIcon"
                    y: 5.5
                    width: 13; height: 13
                    glyph: section.failed ? "cross" : "check-mark"
                    tint: parent.ink
                    Accessible.role: Accessible.Graphic
                }
                Text {
                    objectName: "moduleTestStatus"
                    x: 23
                    width: parent.width - x
                    height: 24
                    text: section.status
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySize
                    color: parent.ink
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
