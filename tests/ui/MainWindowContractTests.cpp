// The main window's contract with the controller: every root property with its type and default, setters
// that notify only on a real change, model handles by identity, and every callback connectable.
#include <gtest/gtest.h>

#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStringList>
#include <cmath>

#include "ui/shell/MainWindow.h"

using nimbral::ui::MainWindow;

namespace {

// One row of the table that drives the first two tests. Both reach the property through Qt's
// meta-object system by name, so a row works without naming the C++ getter or setter.
struct PropertyDefault {
  const char* name;
  // Only the word "model" is ever tested, to pick the model branch or to skip the row. The other
  // words are there for the reader, because the type check compares the metatype held in the value
  // field.
  const char* kind;
  // The exact C++ type inside counts as much as the value. Model rows leave it invalid, since a
  // model is judged by its row count and not by comparison.
  QVariant value;
};

// Builds the table anew on each call. A property added here is covered by the default test and,
// unless it is a model, by the notification test too, which also needs a case for its type in
// otherValue.
std::vector<PropertyDefault> propertyDefaults() {
  // Literals must carry the property's exact type: 1.0f makes a float variant, while 1.0 would
  // make a double one and fail the metatype check. Names must match the declared properties letter
  // for letter, because they are looked up as strings at run time.
  return {
      {"appVersion", "string", QVariant::fromValue(QStringLiteral("1.1.0"))},
      {"backgroundImage", "image", QVariant::fromValue(QImage())},
      {"diagnosticsVisible", "bool", QVariant::fromValue(false)},
      {"slowPulse", "bool", QVariant::fromValue(false)},
      {"fastPulse", "bool", QVariant::fromValue(false)},
      {"introOverlay", "float", QVariant::fromValue(1.0f)},
      {"introLogoOpacity", "float", QVariant::fromValue(0.0f)},
      {"introLogoSize", "float", QVariant::fromValue(64.0f)},
      {"introTitleOpacity", "float", QVariant::fromValue(0.0f)},
      {"introSubtitleOpacity", "float", QVariant::fromValue(0.0f)},
      {"introPhase", "bool", QVariant::fromValue(true)},
      {"placeholderWaveform", "model", QVariant()},
      {"statusMessage", "string", QVariant::fromValue(QString())},
      {"toastText", "string", QVariant::fromValue(QString())},
      {"toastKind", "int", QVariant::fromValue(0)},
      {"toastVisible", "bool", QVariant::fromValue(false)},
      {"updateAvailable", "bool", QVariant::fromValue(false)},
      {"updateVersion", "string", QVariant::fromValue(QString())},
      {"updateDownloadUrl", "string", QVariant::fromValue(QString())},
      {"updateCheckState", "bool", QVariant::fromValue(false)},
      {"moduleTestStatus", "string", QVariant::fromValue(QString())},
      {"settingsOpen", "bool", QVariant::fromValue(false)},
      {"exportFormat", "string", QVariant::fromValue(QStringLiteral("wav"))},
      {"exportBitDepth", "int", QVariant::fromValue(24)},
      {"updateRowsHidden", "bool", QVariant::fromValue(false)},
      {"activeMode", "int", QVariant::fromValue(0)},
      {"dreamscapeTab", "int", QVariant::fromValue(0)},
      {"chaos", "float", QVariant::fromValue(35.0f)},
      {"brightness", "float", QVariant::fromValue(0.0f)},
      {"stretchIntensity", "float", QVariant::fromValue(20.0f)},
      {"targetDuration", "float", QVariant::fromValue(3.0f)},
      {"stretchLabel", "string", QVariant::fromValue(QStringLiteral("Stretch"))},
      {"stretchUnit", "string", QVariant::fromValue(QStringLiteral("x"))},
      {"seedText", "string", QVariant::fromValue(QString())},
      {"presets", "model", QVariant()},
      {"styles", "model", QVariant()},
      {"customPresets", "model", QVariant()},
      {"customPresetCount", "int", QVariant::fromValue(0)},
      {"randomChainStyle", "bool", QVariant::fromValue(false)},
      {"chainPresetId", "string", QVariant::fromValue(QString())},
      {"chainPresetName", "string", QVariant::fromValue(QString())},
      {"chainPresetSeed", "string", QVariant::fromValue(QString())},
      {"chainPresetModuleCount", "int", QVariant::fromValue(0)},
      {"chainPresetPreview", "model", QVariant()},
      {"chainItems", "model", QVariant()},
      {"chainItemParams", "model", QVariant()},
      {"chainNeedsSource", "bool", QVariant::fromValue(false)},
      {"chainHasSource", "bool", QVariant::fromValue(false)},
      {"chainSourceModule", "string", QVariant::fromValue(QString())},
      {"chainSeedText", "string", QVariant::fromValue(QString())},
      {"customDuration", "float", QVariant::fromValue(5.0f)},
      {"moduleSearchText", "string", QVariant::fromValue(QString())},
      {"moduleCatalogEntries", "model", QVariant()},
      {"moduleCatalogRows", "model", QVariant()},
      {"modulePickerOpen", "bool", QVariant::fromValue(false)},
      {"dragHovering", "bool", QVariant::fromValue(false)},
      {"inputLoaded", "bool", QVariant::fromValue(false)},
      {"inputLoading", "bool", QVariant::fromValue(false)},
      {"inputFileName", "string", QVariant::fromValue(QString())},
      {"inputDurationText", "string", QVariant::fromValue(QString())},
      {"inputPositionText", "string", QVariant::fromValue(QStringLiteral("0:00"))},
      {"inputPosition", "float", QVariant::fromValue(-1.0f)},
      {"inputVolume", "float", QVariant::fromValue(1.0f)},
      {"inputWaveform", "model", QVariant()},
      {"inputWaveProgress", "float", QVariant::fromValue(1.0f)},
      {"inputPreviewPlaying", "bool", QVariant::fromValue(false)},
      {"loadingElapsed", "float", QVariant::fromValue(0.0f)},
      {"selectionEnabled", "bool", QVariant::fromValue(false)},
      {"selectionEmpty", "bool", QVariant::fromValue(true)},
      {"selectionStart", "float", QVariant::fromValue(0.0f)},
      {"selectionEnd", "float", QVariant::fromValue(1.0f)},
      {"selectionMinSpan", "float", QVariant::fromValue(0.0f)},
      {"selectionRangeText", "string", QVariant::fromValue(QString())},
      {"selectionLengthText", "string", QVariant::fromValue(QString())},
      {"filterEnabled", "bool", QVariant::fromValue(false)},
      {"filterBypassed", "bool", QVariant::fromValue(true)},
      {"filterLow", "float", QVariant::fromValue(0.0f)},
      {"filterHigh", "float", QVariant::fromValue(1.0f)},
      {"filterRangeText", "string", QVariant::fromValue(QStringLiteral("Off - Off"))},
      {"generatingPulse", "bool", QVariant::fromValue(false)},
      {"generating", "bool", QVariant::fromValue(false)},
      {"generationProgress", "float", QVariant::fromValue(0.0f)},
      {"generationStage", "string", QVariant::fromValue(QString())},
      {"results", "model", QVariant()},
      {"resultCount", "int", QVariant::fromValue(0)},
      {"libraryEntryCount", "int", QVariant::fromValue(0)},
      {"resultAppearProgress", "float", QVariant::fromValue(1.0f)},
      {"resultWaveProgress", "float", QVariant::fromValue(1.0f)},
      {"resultPlaying", "bool", QVariant::fromValue(false)},
      {"playingResultIndex", "int", QVariant::fromValue(-1)},
      {"playingLayerCount", "int", QVariant::fromValue(0)},
      {"layersMode", "bool", QVariant::fromValue(false)},
      {"loadingResultIndex", "int", QVariant::fromValue(-1)},
      {"outputPosition", "float", QVariant::fromValue(-1.0f)},
      {"outputPositionText", "string", QVariant::fromValue(QStringLiteral("0:00"))},
      {"resultRemovedNotice", "bool", QVariant::fromValue(false)},
      {"masterVolume", "float", QVariant::fromValue(1.0f)},
      {"volumePopoverOpen", "bool", QVariant::fromValue(false)},
      {"savePresetDialogOpen", "bool", QVariant::fromValue(false)},
      {"savePresetName", "string", QVariant::fromValue(QString())},
      {"savePresetIcon", "string", QVariant::fromValue(QStringLiteral("link"))},
      {"savePresetDescription", "string", QVariant::fromValue(QString())},
      {"savePresetChain", "model", QVariant()},
      {"savePresetDuration", "float", QVariant::fromValue(0.0f)},
      {"savePresetModuleCount", "int", QVariant::fromValue(0)},
      {"savePresetColorA", "color", QVariant::fromValue(QColor(0, 0, 0, 0))},
      {"savePresetColorB", "color", QVariant::fromValue(QColor(0, 0, 0, 0))},
      {"savePresetStyleId", "string", QVariant::fromValue(QString())},
      {"savePresetIsCustom", "bool", QVariant::fromValue(false)},
      {"deletePresetDialogOpen", "bool", QVariant::fromValue(false)},
      {"deletePresetName", "string", QVariant::fromValue(QString())},
      {"seedDialogOpen", "bool", QVariant::fromValue(false)},
      {"seedDialogCode", "string", QVariant::fromValue(QString())},
      {"seedError", "string", QVariant::fromValue(QString())},
      {"uiReady", "bool", QVariant::fromValue(false)},
      {"reduceMotion", "bool", QVariant::fromValue(false)},
  };
}

// A value of the property's type that differs from the given one.
QVariant otherValue(const QVariant& current) {
  // Picks the change by the type held at run time. From the defaults, false becomes true,
  // activeMode 0 becomes 1, chaos 35 becomes 35.25 and exportFormat "wav" becomes "wavx".
  switch (current.metaType().id()) {
    case QMetaType::Bool: return !current.toBool();
    case QMetaType::Int: return current.toInt() + 1;
    // Float plus a float literal stays float, so the resulting variant keeps the property's own
    // type. The step of 0.25 is exactly representable at the sizes used in the table, so the sum
    // really differs from the start.
    case QMetaType::Float: return current.toFloat() + 0.25f;
    case QMetaType::QString: return current.toString() + QStringLiteral("x");
    // A fixed colour, not one derived from the input, so it differs only as long as no property
    // already holds these four channels. Both colour properties start fully transparent black.
    case QMetaType::QColor: return QColor(1, 2, 3, 4);
    case QMetaType::QImage: {
      QImage image(2, 2, QImage::Format_ARGB32);
      // A new QImage of a given size has uninitialised pixels, and image equality looks at pixels.
      // Filling it gives the comparison defined content, and its 2 by 2 size already sets it apart
      // from the null default image.
      image.fill(Qt::red);
      return image;
    }
    // A type without a case above yields an invalid variant, which is no usable test value, so
    // non-model rows have to stay within the six handled types.
    default: return {};
  }
}

// The two global flags live on the window's Platform; every other property on the window itself.
QObject* holderOf(MainWindow& window, const char* name) {
  // Wrapping the name makes the comparisons below work on the characters. Comparing the raw
  // pointers with the literals would compare addresses.
  const QByteArray property(name);
  if (property == "uiReady" || property == "reduceMotion") return window.platform();
  return &window;
}

}  // namespace

// Looks up each table row on its holder, reads it from a freshly built window and compares type
// first, then value. Nothing is written, so the order of the rows does not matter. The ASSERT
// checks leave the whole test, so after one of them fails the later rows go unchecked.
TEST(MainWindowContract, EveryPropertyStartsAtItsDefault) {
  MainWindow window;
  for (const auto& expected : propertyDefaults()) {
    // Adds the property name to any failure in this round of the loop. Without it, a failure would
    // show a line shared by the whole table.
    SCOPED_TRACE(expected.name);
    QObject* holder = holderOf(window, expected.name);
    // The lookup gives -1 for an unknown name, and the assertion stops before that index is used
    // to read.
    const int index = holder->metaObject()->indexOfProperty(expected.name);
    ASSERT_GE(index, 0) << "missing property";
    const QVariant actual = holder->metaObject()->property(index).read(holder);
    if (QString::fromLatin1(expected.kind) == QStringLiteral("model")) {
      // The cast gives null both when the property holds a null pointer and when it holds
      // something that is not an item model, so the next assertion covers both cases.
      auto* model = qvariant_cast<QAbstractItemModel*>(actual);
      ASSERT_NE(model, nullptr) << "a model property starts with an empty model, not with none";
      EXPECT_EQ(model->rowCount(), 0);
      // The row has no expected value to compare, and its invalid variant would fail the metatype
      // check below.
      continue;
    }
    // Variant equality can compare numbers across types, so an int 0 could pass for a float 0.
    // Checking the metatype first pins down the declared type, which callers and QML bindings rely
    // on.
    ASSERT_EQ(actual.metaType(), expected.value.metaType());
    if (actual.metaType().id() == QMetaType::QColor) {
      // QColor's own equality also takes the colour spec into account. The packed 8-bit channels
      // ask only whether the same colour and alpha are held, which for these defaults means all
      // four are zero.
      EXPECT_EQ(actual.value<QColor>().rgba(), expected.value.value<QColor>().rgba());
    } else {
      // A null QString and an empty one compare equal, so the rows that expect QString() accept
      // either.
      EXPECT_EQ(actual, expected.value);
    }
  }
}

// Writes each non-model property three times through the meta-object and counts its notify signal:
// the held value, a different value, then that different value again. One window serves all rows
// and keeps the changes, so each row takes its starting value from the window and not from the
// table.
TEST(MainWindowContract, SettersNotifyOnlyOnARealChange) {
  MainWindow window;
  for (const auto& expected : propertyDefaults()) {
    // Models are compared by handle, and otherValue has no case for them. Their notification is
    // tested separately with the results property.
    if (QString::fromLatin1(expected.kind) == QStringLiteral("model")) continue;
    SCOPED_TRACE(expected.name);
    QObject* holder = holderOf(window, expected.name);
    const QMetaProperty property = holder->metaObject()->property(holder->metaObject()->indexOfProperty(expected.name));
    // Also catches a misspelt name: the lookup then gives an invalid QMetaProperty, which reports
    // itself as not writable.
    ASSERT_TRUE(property.isWritable());
    // Has to hold before the spy is made, because without a notify signal there is no valid method
    // for it to listen to.
    ASSERT_TRUE(property.hasNotifySignal());
    // Attached before the first write and made anew for each row, so its count starts at zero and
    // covers this property's signal alone.
    QSignalSpy spy(holder, property.notifySignal());
    const QVariant start = property.read(holder);
    // A true result says only that the write was carried out. Whether the setter treated it as a
    // change shows in the signal count.
    ASSERT_TRUE(property.write(holder, start));
    EXPECT_EQ(spy.count(), 0) << "writing the held value notified";
    const QVariant changed = otherValue(start);
    ASSERT_TRUE(property.write(holder, changed));
    EXPECT_EQ(spy.count(), 1);
    // Tells a setter that stores the value from one that merely emits. Had the first write not
    // been kept, this one would differ from the held value again and bring the count to 2.
    ASSERT_TRUE(property.write(holder, changed));
    EXPECT_EQ(spy.count(), 1) << "writing the same value twice notified twice";
  }
}

// Covers the values for which a plain inequality test and the wanted meaning of "changed" can
// part: NaN, signed zero, and colours built in different ways. It calls the typed setters
// directly, without going through variants.
TEST(MainWindowContract, FloatsCompareByOrderedInequalityAndColoursByChannels) {
  MainWindow window;
  QSignalSpy chaos(&window, &MainWindow::chaosChanged);
  // A plain != is true whenever one side is NaN, so a setter using it would notify and store the
  // NaN. After that every later write would count as a change, even a repeated NaN. The default of
  // 35 must survive this call.
  window.setChaos(std::nanf(""));
  EXPECT_EQ(chaos.count(), 0) << "NaN never differs, so it cannot replace a value";
  EXPECT_EQ(window.chaos(), 35.0f);
  // Going from 35 to -0 is the one real change here. The step from -0 to 0 compares equal, so the
  // count stays at 1 after both calls.
  window.setChaos(-0.0f);
  window.setChaos(0.0f);
  EXPECT_EQ(chaos.count(), 1) << "-0 and 0 are equal";

  QSignalSpy colour(&window, &MainWindow::savePresetColorAChanged);
  // The property starts as transparent black, so this first write is a change and takes the count
  // to 1.
  window.setSavePresetColorA(QColor(0x12, 0x34, 0x56, 0x78));
  // Each 8-bit channel divided by 255 converts back to the same channel: 0x12 is 18, and 18 / 255
  // scaled by 255 gives 18 again. The colour therefore equals the held one and the count stays at
  // 1.
  window.setSavePresetColorA(QColor::fromRgbF(0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f));
  EXPECT_EQ(colour.count(), 1) << "the same four channels in another colour spec are no change";
  // Only the last channel moves, from 0x78 to 0x79. A comparison that left out alpha would miss
  // it.
  window.setSavePresetColorA(QColor(0x12, 0x34, 0x56, 0x79));
  EXPECT_EQ(colour.count(), 2) << "alpha alone is a change";
}

// Uses the results property to show that identity, not content, decides what counts as a change.
// It also checks the two ways to read a model: results() gives the shared handle, while
// resultsModel() gives the raw pointer.
TEST(MainWindowContract, ModelPropertiesCompareByHandleAndRowsNotifyThroughTheModel) {
  MainWindow window;
  QSignalSpy spy(&window, &MainWindow::resultsChanged);
  auto model = std::make_shared<nimbral::ui::ResultModel>();
  window.setResults(model);
  // The same handle again, so the count must stay at the 1 reached by the call before.
  window.setResults(model);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(window.results(), model) << "the getter hands back the same model";
  EXPECT_EQ(window.resultsModel(), model.get()) << "QML sees the same model";
  // Both models have no rows, so a comparison by content would drop this write and leave views on
  // the old object.
  window.setResults(std::make_shared<nimbral::ui::ResultModel>());
  EXPECT_EQ(spy.count(), 2) << "a new, equally empty model is still a new handle";
  // Passing null is a permitted way to clear the model. A binding that reads resultsModel()
  // afterwards still gets an object it can ask for rows and needs no null check.
  window.setResults(nullptr);
  ASSERT_NE(window.resultsModel(), nullptr) << "no model is shown as an empty one";
}

// Fixes the order inside a model setter: emit the change first, let go of the old model
// afterwards. Listeners may still touch the old object while they switch over, so releasing it
// before the signal would leave them with a dangling pointer.
TEST(MainWindowContract, AReplacedModelOutlivesItsChangeNotice) {
  MainWindow window;
  // A weak pointer watches the old model without keeping it alive. A shared one would make the
  // check inside the notice pass whatever the setter did.
  std::weak_ptr<nimbral::ui::ResultModel> old;
  {
    auto first = std::make_shared<nimbral::ui::ResultModel>();
    old = first;
    // Moving the handle in, and then leaving the block, means the test holds no strong reference
    // of its own. From here the model's lifetime depends on the window.
    window.setResults(std::move(first));
  }
  bool aliveAtNotice = false;
  // Connected after the first model is in place, so it sees only the replacement. A connection to
  // a plain lambda runs directly during the emit, which is the moment at which the old model has
  // to be alive.
  QObject::connect(&window, &MainWindow::resultsChanged, [&] { aliveAtNotice = !old.expired(); });
  window.setResults(std::make_shared<nimbral::ui::ResultModel>());
  EXPECT_TRUE(aliveAtNotice) << "views bound to the old model move off it before it is deleted";
  // The window may not hang on to the old model for longer than the call. Once the setter returns,
  // no strong reference is left.
  EXPECT_TRUE(old.expired());
}

// Calls each invoke_ method on a window where no handler was set, which is the state before a
// controller connects. An empty std::function throws when called, so a callback has to cope with
// having no handler.
TEST(MainWindowContract, CallbacksWithoutHandlersDoNothing) {
  MainWindow window;
  const QMetaObject* meta = window.metaObject();
  int invoked = 0;
  // Starting at methodOffset leaves out what is inherited from base classes. The list still mixes
  // in signals and other methods, which the name prefix filters out.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (!method.name().startsWith("invoke_")) continue;
    QVariantList args;
    // Each argument is a default-constructed value of the parameter's own type, such as 0 or an
    // empty string, so the loop needs no knowledge of individual signatures.
    for (int p = 0; p < method.parameterCount(); ++p) args << QVariant(method.parameterMetaType(p));
    // Three slots fit the widest callbacks, set_module_param and save_preset. A slot left unset
    // counts as no argument. A callback with a fourth parameter would need a larger array here and
    // in the next test, and a longer invoke call.
    QGenericArgument a[3];
    // These arguments only point into the variants' storage. The list is therefore filled
    // completely before any address is taken, and it stays unchanged until the call is over.
    for (int p = 0; p < args.size(); ++p) a[p] = QGenericArgument(args[p].typeName(), args[p].constData());
    // A direct connection runs the method in this thread before invoke returns. The true result
    // shows that the arguments matched the signature.
    EXPECT_TRUE(method.invoke(&window, Qt::DirectConnection, a[0], a[1], a[2])) << method.name().constData();
    ++invoked;
  }
  // Guards against a loop that silently matches nothing or too little. The table in the next test
  // has the same size, so adding or removing a callback means updating both numbers.
  EXPECT_EQ(invoked, 73);
}

// Registers one handler per callback, then invokes each by name and compares what was logged. Each
// handler writes its own literal name followed by its arguments, so a callback wired to another
// one's handler shows up as a wrong name, and a lost or altered argument as wrong text.
TEST(MainWindowContract, EveryCallbackReachesItsHandlerWithItsArguments) {
  MainWindow window;
  QStringList log;
  // The handlers keep a reference to the one shared log, so each invocation in the loop below can
  // be read back as soon as it returns.
  window.on_request_background_redraw([&log]() { log << QStringLiteral("request_background_redraw"); });
  window.on_check_for_updates([&log]() { log << QStringLiteral("check_for_updates"); });
  window.on_toggle_export_bit_depth([&log]() { log << QStringLiteral("toggle_export_bit_depth"); });
  window.on_cycle_export_format([&log]() { log << QStringLiteral("cycle_export_format"); });
  window.on_open_link([&log](const QString& a0) { log << QStringLiteral("open_link") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_test_all_modules([&log]() { log << QStringLiteral("test_all_modules"); });
  window.on_dismiss_update([&log]() { log << QStringLiteral("dismiss_update"); });
  window.on_download_update([&log]() { log << QStringLiteral("download_update"); });
  window.on_show_about([&log]() { log << QStringLiteral("show_about"); });
  window.on_export_current([&log]() { log << QStringLiteral("export_current"); });
  window.on_generate([&log]() { log << QStringLiteral("generate"); });
  window.on_generate_new_variant([&log]() { log << QStringLiteral("generate_new_variant"); });
  window.on_set_mode([&log](int a0) { log << QStringLiteral("set_mode") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_open_audio_file([&log]() { log << QStringLiteral("open_audio_file"); });
  window.on_redo([&log]() { log << QStringLiteral("redo"); });
  window.on_show_settings([&log]() { log << QStringLiteral("show_settings"); });
  window.on_undo([&log]() { log << QStringLiteral("undo"); });
  window.on_mode_changed([&log](int a0) { log << QStringLiteral("mode_changed") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_ambient_params_edited([&log]() { log << QStringLiteral("ambient_params_edited"); });
  window.on_dreamscape_panel_event([&log]() { log << QStringLiteral("dreamscape_panel_event"); });
  window.on_clear_chain_preset([&log]() { log << QStringLiteral("clear_chain_preset"); });
  window.on_select_custom_preset([&log](int a0) { log << QStringLiteral("select_custom_preset") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_edit_chain_preset([&log]() { log << QStringLiteral("edit_chain_preset"); });
  window.on_select_preset([&log](int a0) { log << QStringLiteral("select_preset") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_select_style([&log](int a0) { log << QStringLiteral("select_style") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_module_search_edited([&log]() { log << QStringLiteral("module_search_edited"); });
  window.on_copy_seed([&log]() { log << QStringLiteral("copy_seed"); });
  window.on_add_module([&log](const QString& a0) { log << QStringLiteral("add_module") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_move_module([&log](int a0, int a1) { log << QStringLiteral("move_module") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString(); });
  // The arguments are logged in the order received, separated by spaces. With 7, 7 and 0.5f the
  // entry reads "set_module_param 7 7 0.5".
  window.on_set_module_param([&log](int a0, int a1, float a2) { log << QStringLiteral("set_module_param") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString() + QStringLiteral(" ") + QVariant::fromValue(a2).toString(); });
  window.on_remove_module([&log](int a0) { log << QStringLiteral("remove_module") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_reroll_module_seed([&log](int a0, int a1) { log << QStringLiteral("reroll_module_seed") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString(); });
  window.on_roll_random_chain([&log]() { log << QStringLiteral("roll_random_chain"); });
  window.on_clear_chain([&log]() { log << QStringLiteral("clear_chain"); });
  window.on_reroll_random_chain([&log]() { log << QStringLiteral("reroll_random_chain"); });
  window.on_set_module_amount([&log](int a0, float a1) { log << QStringLiteral("set_module_amount") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString(); });
  window.on_toggle_module_bypass([&log](int a0) { log << QStringLiteral("toggle_module_bypass") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_toggle_module_expanded([&log](int a0) { log << QStringLiteral("toggle_module_expanded") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_clear_input([&log]() { log << QStringLiteral("clear_input"); });
  window.on_reset_filter([&log]() { log << QStringLiteral("reset_filter"); });
  window.on_filter_changed([&log]() { log << QStringLiteral("filter_changed"); });
  window.on_toggle_filter([&log]() { log << QStringLiteral("toggle_filter"); });
  window.on_toggle_input_preview([&log]() { log << QStringLiteral("toggle_input_preview"); });
  window.on_seek_input_preview([&log](float a0) { log << QStringLiteral("seek_input_preview") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_input_volume_changed([&log](float a0) { log << QStringLiteral("input_volume_changed") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_import_audio([&log]() { log << QStringLiteral("import_audio"); });
  window.on_reset_selection([&log]() { log << QStringLiteral("reset_selection"); });
  window.on_selection_changed([&log]() { log << QStringLiteral("selection_changed"); });
  window.on_toggle_selection([&log]() { log << QStringLiteral("toggle_selection"); });
  window.on_cancel_generation([&log]() { log << QStringLiteral("cancel_generation"); });
  window.on_generate_dreamscape([&log]() { log << QStringLiteral("generate_dreamscape"); });
  window.on_generate_custom([&log]() { log << QStringLiteral("generate_custom"); });
  window.on_clear_library([&log]() { log << QStringLiteral("clear_library"); });
  window.on_remove_result([&log](int a0) { log << QStringLiteral("remove_result") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_undo_remove_result([&log]() { log << QStringLiteral("undo_remove_result"); });
  window.on_dismiss_removed_notice([&log]() { log << QStringLiteral("dismiss_removed_notice"); });
  window.on_toast_closed([&log]() { log << QStringLiteral("toast_closed"); });
  window.on_export_result([&log](int a0) { log << QStringLiteral("export_result") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_toggle_layers_mode([&log]() { log << QStringLiteral("toggle_layers_mode"); });
  window.on_master_volume_changed([&log](float a0) { log << QStringLiteral("master_volume_changed") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_toggle_result_loop([&log](int a0) { log << QStringLiteral("toggle_result_loop") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_seek_result([&log](int a0, float a1) { log << QStringLiteral("seek_result") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString(); });
  window.on_set_result_volume([&log](int a0, float a1) { log << QStringLiteral("set_result_volume") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString(); });
  window.on_play_result([&log](int a0) { log << QStringLiteral("play_result") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_stop_all_playback([&log]() { log << QStringLiteral("stop_all_playback"); });
  window.on_pause_result([&log](int a0) { log << QStringLiteral("pause_result") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_use_result_recipe([&log](int a0) { log << QStringLiteral("use_result_recipe") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_confirm_delete_preset([&log]() { log << QStringLiteral("confirm_delete_preset"); });
  window.on_open_save_preset([&log]() { log << QStringLiteral("open_save_preset"); });
  window.on_edit_seed([&log]() { log << QStringLiteral("edit_seed"); });
  window.on_request_delete_preset([&log](int a0) { log << QStringLiteral("request_delete_preset") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });
  window.on_save_preset([&log](const QString& a0, const QString& a1, const QString& a2) { log << QStringLiteral("save_preset") + QStringLiteral(" ") + QVariant::fromValue(a0).toString() + QStringLiteral(" ") + QVariant::fromValue(a1).toString() + QStringLiteral(" ") + QVariant::fromValue(a2).toString(); });
  window.on_apply_seed([&log](const QString& a0) { log << QStringLiteral("apply_seed") + QStringLiteral(" ") + QVariant::fromValue(a0).toString(); });

  // One callback to exercise: its name without the invoke_ prefix, the number of parameters its
  // method must declare, and the exact text its handler must log.
  struct Expected {
    const char* name;
    int arguments;
    const char* logged;
  };
  // Methods are found by name, so the order of rows is free. The logged text follows from the
  // fixed arguments below: 7 for each int, 0.5 for each float and k for each string.
  const std::vector<Expected> table = {
      {"request_background_redraw", 0, "request_background_redraw"},
      {"check_for_updates", 0, "check_for_updates"},
      {"toggle_export_bit_depth", 0, "toggle_export_bit_depth"},
      {"cycle_export_format", 0, "cycle_export_format"},
      {"open_link", 1, "open_link k"},
      {"test_all_modules", 0, "test_all_modules"},
      {"dismiss_update", 0, "dismiss_update"},
      {"download_update", 0, "download_update"},
      {"show_about", 0, "show_about"},
      {"export_current", 0, "export_current"},
      {"generate", 0, "generate"},
      {"generate_new_variant", 0, "generate_new_variant"},
      {"set_mode", 1, "set_mode 7"},
      {"open_audio_file", 0, "open_audio_file"},
      {"redo", 0, "redo"},
      {"show_settings", 0, "show_settings"},
      {"undo", 0, "undo"},
      {"mode_changed", 1, "mode_changed 7"},
      {"ambient_params_edited", 0, "ambient_params_edited"},
      {"dreamscape_panel_event", 0, "dreamscape_panel_event"},
      {"clear_chain_preset", 0, "clear_chain_preset"},
      {"select_custom_preset", 1, "select_custom_preset 7"},
      {"edit_chain_preset", 0, "edit_chain_preset"},
      {"select_preset", 1, "select_preset 7"},
      {"select_style", 1, "select_style 7"},
      {"module_search_edited", 0, "module_search_edited"},
      {"copy_seed", 0, "copy_seed"},
      {"add_module", 1, "add_module k"},
      {"move_module", 2, "move_module 7 7"},
      {"set_module_param", 3, "set_module_param 7 7 0.5"},
      {"remove_module", 1, "remove_module 7"},
      {"reroll_module_seed", 2, "reroll_module_seed 7 7"},
      {"roll_random_chain", 0, "roll_random_chain"},
      {"clear_chain", 0, "clear_chain"},
      {"reroll_random_chain", 0, "reroll_random_chain"},
      {"set_module_amount", 2, "set_module_amount 7 0.5"},
      {"toggle_module_bypass", 1, "toggle_module_bypass 7"},
      {"toggle_module_expanded", 1, "toggle_module_expanded 7"},
      {"clear_input", 0, "clear_input"},
      {"reset_filter", 0, "reset_filter"},
      {"filter_changed", 0, "filter_changed"},
      {"toggle_filter", 0, "toggle_filter"},
      {"toggle_input_preview", 0, "toggle_input_preview"},
      {"seek_input_preview", 1, "seek_input_preview 0.5"},
      {"input_volume_changed", 1, "input_volume_changed 0.5"},
      {"import_audio", 0, "import_audio"},
      {"reset_selection", 0, "reset_selection"},
      {"selection_changed", 0, "selection_changed"},
      {"toggle_selection", 0, "toggle_selection"},
      {"cancel_generation", 0, "cancel_generation"},
      {"generate_dreamscape", 0, "generate_dreamscape"},
      {"generate_custom", 0, "generate_custom"},
      {"clear_library", 0, "clear_library"},
      {"remove_result", 1, "remove_result 7"},
      {"undo_remove_result", 0, "undo_remove_result"},
      {"dismiss_removed_notice", 0, "dismiss_removed_notice"},
      {"toast_closed", 0, "toast_closed"},
      {"export_result", 1, "export_result 7"},
      {"toggle_layers_mode", 0, "toggle_layers_mode"},
      {"master_volume_changed", 1, "master_volume_changed 0.5"},
      {"toggle_result_loop", 1, "toggle_result_loop 7"},
      {"seek_result", 2, "seek_result 7 0.5"},
      {"set_result_volume", 2, "set_result_volume 7 0.5"},
      {"play_result", 1, "play_result 7"},
      {"stop_all_playback", 0, "stop_all_playback"},
      {"pause_result", 1, "pause_result 7"},
      {"use_result_recipe", 1, "use_result_recipe 7"},
      {"confirm_delete_preset", 0, "confirm_delete_preset"},
      {"open_save_preset", 0, "open_save_preset"},
      {"edit_seed", 0, "edit_seed"},
      {"request_delete_preset", 1, "request_delete_preset 7"},
      {"save_preset", 3, "save_preset k k k"},
      {"apply_seed", 1, "apply_seed k"},
  };
  ASSERT_EQ(table.size(), 73u);
  for (const auto& entry : table) {
    SCOPED_TRACE(entry.name);
    // Drops the previous round's entry, so the final comparison sees only what this callback
    // logged.
    log.clear();
    const QByteArray methodName = QByteArray("invoke_") + entry.name;
    const QMetaObject* meta = window.metaObject();
    // Starts out invalid and stays so if no name matches, which turns a missing method into a
    // clear failure at the assertion after the loop.
    QMetaMethod method;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      if (meta->method(i).name() == methodName) method = meta->method(i);
    }
    ASSERT_TRUE(method.isValid());
    ASSERT_EQ(method.parameterCount(), entry.arguments);
    // These need to be named variables that outlive the switch, because the argument wrappers
    // refer to them by address until invoke has finished. The value 0.5 is exact in binary and so
    // prints as plain "0.5".
    int anInt = 7;
    float aFloat = 0.5f;
    QString aString = QStringLiteral("k");
    QGenericArgument a[3];
    for (int p = 0; p < method.parameterCount(); ++p) {
      // Chooses the argument by the declared parameter type, so the call must match the real
      // signature. A parameter of any other type ends the test instead of being passed along
      // wrongly.
      switch (method.parameterType(p)) {
        case QMetaType::Int: a[p] = Q_ARG(int, anInt); break;
        case QMetaType::Float: a[p] = Q_ARG(float, aFloat); break;
        case QMetaType::QString: a[p] = Q_ARG(QString, aString); break;
        default: FAIL() << "unexpected argument type";
      }
    }
    ASSERT_TRUE(method.invoke(&window, Qt::DirectConnection, a[0], a[1], a[2]));
    // Comparing the whole list demands exactly one entry: a handler that did not run, ran twice or
    // belongs to another callback fails here.
    EXPECT_EQ(log, QStringList{QString::fromLatin1(entry.logged)});
  }
}

// A callback has a single handler slot, unlike a signal that can have many listeners. Setting a
// second handler drops the first, so connecting again never makes one action run twice.
TEST(MainWindowContract, ConnectingAgainReplacesTheHandler) {
  MainWindow window;
  int first = 0;
  int second = 0;
  window.on_generate([&] { ++first; });
  window.on_generate([&] { ++second; });
  window.invoke_generate();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// Sets up three cards, the last without a parameter model, and checks that lookup by index returns
// the very same objects. Indexes on both sides of the valid range 0 to 2 give null, so callers get
// one answer for a missing card and a card without parameters.
TEST(MainWindowContract, ModuleParamsAtHandsOutACardsParameterModelAndKeepsIt) {
  MainWindow window;
  auto first = std::make_shared<nimbral::ui::ModuleParamModel>();
  auto second = std::make_shared<nimbral::ui::ModuleParamModel>();
  window.setChainItemParams(std::make_shared<nimbral::ui::ChainItemParamsModel>(
      std::vector<std::shared_ptr<nimbral::ui::ModuleParamModel>>{first, second, nullptr}));
  EXPECT_EQ(window.moduleParamsAt(0), first.get());
  EXPECT_EQ(window.moduleParamsAt(1), second.get());
  EXPECT_EQ(window.moduleParamsAt(2), nullptr) << "a card without a model";
  // Index 3 is one past the last card, and -1 below is before the first. Both have to be caught
  // before the list is accessed.
  EXPECT_EQ(window.moduleParamsAt(3), nullptr);
  EXPECT_EQ(window.moduleParamsAt(-1), nullptr);
  // The engine may take over and garbage-collect a parentless object returned to QML from an
  // invokable method unless its ownership is set to C++. These models belong to shared pointers,
  // so a deletion by the engine would destroy them twice.
  EXPECT_EQ(QQmlEngine::objectOwnership(first.get()), QQmlEngine::CppOwnership)
      << "QML must never delete a model the window holds";
}
