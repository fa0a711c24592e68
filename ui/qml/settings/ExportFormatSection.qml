// The AUDIO card's rows: "Export Format" with the current format, which each click moves on to the next
// (WAV, FLAC, OGG Vorbis, AIFF), and "Bit Depth" with 16-bit or 24-bit, which each click switches. The
// bit depth row shows for the formats whose export writes it: WAV, AIFF and FLAC (OGG Vorbis has none).
// Both rows show what the controller stored; a click only asks it to change.
import QtQuick
import Nimbral

Column {
    id: section
    required property MainWindow app

    readonly property string formatName: app.exportFormat === "flac" ? "FLAC"
                                       : app.exportFormat === "ogg" ? "OGG Vorbis"
                                       : app.exportFormat === "aiff" ? "AIFF" : "WAV"
    readonly property bool bitDepthOffered: app.exportFormat === "wav" || app.exportFormat === "aiff"
                                            || app.exportFormat === "flac"
    readonly property string bitDepthText: app.exportBitDepth === 16 ? "16-bit" : "24-bit"

    SettingsActionRow {
        objectName: "exportFormatRow"
        width: section.width
        glyph: "speaker-loud"
        label: "Export Format"
        labelColor: Theme.primaryText
        value: section.formatName
        chevron: true
        onActivated: section.app.invoke_cycle_export_format()
    }
    Loader {
        objectName: "bitDepthSlot"
        active: section.bitDepthOffered
        visible: active
        width: section.width
        sourceComponent: Column {
            SettingsRowPart { width: section.width }
            SettingsActionRow {
                objectName: "bitDepthRow"
                width: section.width
                glyph: "microchip"
                label: "Bit Depth"
                labelColor: Theme.primaryText
                value: section.bitDepthText
                chevron: true
                onActivated: section.app.invoke_toggle_export_bit_depth()
            }
        }
    }
}
