// The Dreamscape page. It fades in and slides up 8 px as the window reveals it, and shows the import
// prompt while no audio is loaded, the parameters panel once audio is. A generation that is running
// keeps the panel, so its progress and its cancel stay in reach even when the audio is removed
// meanwhile; the prompt returns when the generation ends.
import QtQuick
import Nimbral

Item {
    id: page
    required property MainWindow app
    // The entrance, animated from 0 to 1 by the window when it creates the page.
    property real reveal: 0

    readonly property bool showsParameters: app.inputLoaded || app.generating

    Item {
        objectName: "dreamscapeReveal"
        y: (1 - page.reveal) * 8
        width: page.width; height: page.height
        opacity: page.reveal
        // One layer while the page fades, so its parts fade together rather than through each other.
        layer.enabled: page.reveal < 1

        Loader {
            objectName: "importPrompt"
            anchors.fill: parent
            active: !page.showsParameters
            sourceComponent: ImportPrompt { app: page.app }
        }
        Loader {
            objectName: "parametersPanel"
            anchors.fill: parent
            active: page.showsParameters
            sourceComponent: ParametersPanel { app: page.app }
        }
    }
}
