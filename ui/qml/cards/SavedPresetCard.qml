// The card of a saved preset. A chain preset (it holds a Custom-mode chain) wears its own icon and its
// seed's colour pair and counts its modules in a badge; a settings preset wears its style's icon and
// colours and shows a "Custom" chip when it keeps a recipe. Below: the name, then the description or,
// without one, the date. A trash button at the top right asks to delete the preset ("Delete preset").
// A click on the card reports `clicked`, one on the trash button only `deleteClicked`.
import QtQuick
import Nimbral

Item {
    id: card
    property string name
    property string styleId
    property string date
    property bool hasRecipe: false
    property string icon
    property string description
    property bool isChain: false
    property int moduleCount: 0
    property bool selected: false
    property color colorA: "transparent"
    property color colorB: "transparent"

    signal clicked()
    signal deleteClicked()

    // Feeds the glow, the border and the module-count badge.
    readonly property color accent: isChain ? colorA : StyleGradients.styleColorDeep(styleId)
    // A chain preset saved without an icon wears its style's icon.
    readonly property url iconSource: isChain && icon !== "" ? CustomIcons.customPresetIconFor(icon)
                                                              : StyleIcons.styleIconFor(styleId)
    readonly property color iconTint: selected ? "#FFFFFF" : isChain ? colorA : StyleGradients.styleColorBright(styleId)
    readonly property bool showsModuleCount: isChain && moduleCount >= 1
    readonly property bool showsCustomChip: hasRecipe && !isChain

    height: CardLayout.cardHeight

    CardSurface {
        anchors.fill: parent
        selected: card.selected
        hovered: touch.containsMouse && !card.selected
        pressed: touch.pressed && !card.selected
        selectedTop: card.isChain ? card.colorA : StyleGradients.styleColorDeep(card.styleId)
        selectedBottom: card.isChain ? card.colorB : StyleGradients.styleColorBase(card.styleId)
        glowColor: Qt.alpha(card.accent, 0.3)
        borderTop: card.selected ? Qt.rgba(1, 1, 1, 0.4) : Qt.alpha(card.accent, 0.2)
        borderBottom: card.selected ? Qt.rgba(1, 1, 1, 0.15) : Qt.alpha(Theme.line, 0.1)
    }
    ClickArea {
        id: touch
        anchors.fill: parent
        onActivated: card.clicked()
    }
    Row {
        x: 12; y: 12
        height: 16
        spacing: 6
        SvgIcon {
            objectName: "cardIcon"
            width: 16; height: 16
            source: card.iconSource
            tint: card.iconTint
            Accessible.role: Accessible.Graphic
        }
        Loader {
            objectName: "moduleCountBadge"
            active: card.showsModuleCount
            visible: active
            sourceComponent: ModuleCountBadge {
                count: card.moduleCount
                selected: card.selected
                accent: card.accent
            }
        }
        Loader {
            objectName: "customChip"
            active: card.showsCustomChip
            visible: active
            sourceComponent: CustomChip { selected: card.selected }
        }
    }
    CardTexts {
        name: card.name
        secondLine: card.description !== "" ? card.description : card.date
        selected: card.selected
        restSecondColor: Theme.secondaryText
    }
    Item {
        objectName: "deletePresetButton"
        x: card.width - 26; y: 6
        width: 22; height: 22
        ClickArea {
            anchors.fill: parent
            onActivated: card.deleteClicked()
        }
        SvgIcon {
            x: 5; y: 5
            width: 12; height: 12
            glyph: "trash-can"
            tint: card.selected ? Theme.deepSurface : Theme.mutedText
            Accessible.role: Accessible.Graphic
            Accessible.name: "Delete preset"
        }
        ShellTooltip { text: "Delete preset" }
    }
}
