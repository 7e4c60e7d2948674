/*
 * Drives the main window's logic, frmindex, through a FakeView that records every text, visibility
 * change and program start, and through RecordingRegistry objects that log each registry call into
 * a shared RegistryLog. Each test builds a fresh Window and calls the form's handlers in the order
 * a user would. It then compares the recorded lists with the expected ones: texts in both
 * languages, the recovery run's registry calls and its restart notice, failure messages shown
 * through the test runtime's dialogs, and the web link's program start. Form_Load sets the Spanish
 * texts, and the language handlers touch neither visibility nor the registry.
 */
#include "app/frmindex.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_runtime.h"
#include "platform/memory/recording_registry.h"

namespace qm {
namespace {

// The window as the logic sees it: records every text set and every visibility change.
class FakeView : public FrmIndexView {
 public:
  // Appends to set, which keeps the order and any repeats across calls, while texts keeps only the
  // latest text per control for single lookups such as the notice text.
  void SetText(const std::string& control, const std::string& text) override {
    set.emplace_back(control, text);
    texts[control] = text;
  }
  // Reads the tick state from boxes; at() throws for an index outside the twelve boxes, so a read
  // past the last option fails the test rather than going unnoticed.
  int CheckValue(int index) override { return boxes.at(index); }
  void SetVisible(const std::string& control, bool visible) override {
    shown.emplace_back(control, visible);
  }
  // A fixed folder, so the web link test can expect the full path C:\windows\explorer.exe.
  std::string WindowsFolder() override { return "C:\\windows"; }
  // Records the program and its arguments and returns start_error: an empty string is a successful
  // start, and a non-empty one is the failure text the form must show.
  std::string StartProgram(const std::string& program, const std::string& args) override {
    started.emplace_back(program, args);
    return start_error;
  }
  // Forwards the run's outcome to on_finished when a test has set one; otherwise the call has no
  // effect.
  void RunFinished(bool completed) override {
    if (on_finished) on_finished(completed);
  }

  std::vector<std::pair<std::string, std::string>> set;
  std::map<std::string, std::string> texts;
  std::vector<std::pair<std::string, bool>> shown;
  std::vector<std::pair<std::string, std::string>> started;
  // All twelve options start ticked, so a plain Window runs the full recovery of nineteen values.
  std::vector<int> boxes = std::vector<int>(12, kChecked);
  std::string start_error;
  std::function<void(bool completed)> on_finished;
};

// Members are built in declaration order, so rt, registry and view already exist when form is
// given view and the registry factory.
struct Window {
  mem::TestRuntime rt;
  mem::RegistryLog registry;
  FakeView view;
  // Each registry the form opens is a new RecordingRegistry over the same log, so calls and values
  // from every run land in w.registry.
  frmindex form{view, [this] { return std::make_unique<mem::RecordingRegistry>(registry); }};
};

// Every language-dependent text, written out here so a changed letter in the program shows.
struct Row {
  const char* control;
  const char* spanish;
  const char* english;
};
const Row kTexts[] = {
    {"cmd_recuperar",
     "Recuperar opciones se\xC3\xB1"
     "aladas",
     "Recover items selected"},
    {"lblinfo",
     "Bienvenido a Quillmar , este programa le ayudara a recuperar las opciones que fueron "
     "deshabilitadas o alteradas por alguna persona o algun virus, se recomienda usar despues "
     "de desinfectar su equipo , ya que de lo contrario los cambios no surtiran efecto.",
     "Welcome to Quillmar , this program would help him to recover the options that "
     "deshabilitadas or were altered by some person or some virus, is recommended to use after "
     "disinfecting its equipment, since otherwise the changes do not surtiran effect."},
    {"lbl_admitareas", "Recuperar el Administrador de tareas", "Recover the Task manager"},
    {"lbl_regedit", "Recuperar el Editor de registro", "Recover Regedit"},
    {"lbl_ejecutar", "Recuperar la opcion de Ejecutar", "Recuperar Execute"},
    {"lbl_opcarpetas", "Recuparar las Opciones de carpeta", "Recover the Folders options"},
    {"lbl_barratareas", "Recuperar completamente la barra de tareas", "Recover Taskbar"},
    {"lbl_apagar", "Recuperar Boton de apagar", "Recover Shutdown"},
    {"lbl_panel", "Recuperar Panel de control", "Recover Control panel"},
    {"lbl_cmd", "Recuperar Consola de Comandos", "Recover CMD"},
    {"lbl_rs", "Recuperar Restauracion del sistema", "Recover Restoration of the system"},
    {"lbl_agregaroquitar", "Recuperar Agregar o quitar programas",
     "Recover Add or delete programs"},
    {"lbl_windowsupdate", "Recuperar Windows Update", "Recover Windows Update"},
    {"lbl_archivo", "Recuperar menu archivo en el explorador", "Recover menu file of the explorer"},
    {"mensajereinicia", "Reinicie su PC para que los cambios se carguen correctamente",
     "Restart your PC, place."},
};

// Builds the expected SetText sequence in kTexts order, taking each row's Spanish or English
// column; this gives fifteen pairs for either language.
std::vector<std::pair<std::string, std::string>> Expected(bool spanish) {
  std::vector<std::pair<std::string, std::string>> v;
  for (const Row& r : kTexts) v.emplace_back(r.control, spanish ? r.spanish : r.english);
  return v;
}

TEST(FrmIndexTexts, EachLanguageSetsEveryTextInOrder) {
  Window w;
  w.form.Form_Load();
  EXPECT_EQ(w.view.set, Expected(true));
  EXPECT_EQ(w.form.language(), Language::kSpanish);

  // Clearing before each switch makes the comparison check that a switch sets all fifteen texts
  // again, in order, and not only the ones that change.
  w.view.set.clear();
  w.form.lbl_english_Click();
  EXPECT_EQ(w.view.set, Expected(false));
  EXPECT_EQ(w.form.language(), Language::kEnglish);

  // Back to Spanish: exactly the start texts again, and nothing but texts was touched.
  w.view.set.clear();
  w.form.lbl_spanish_Click();
  EXPECT_EQ(w.view.set, Expected(true));
  EXPECT_TRUE(w.view.shown.empty());
  EXPECT_TRUE(w.registry.calls.empty());
}

// The flag images have click handlers that must change no text, visibility, started program or
// language.
TEST(FrmIndexTexts, FlagsDoNothing) {
  Window w;
  w.form.Form_Load();
  w.view.set.clear();
  w.form.img_spanish_Click();
  w.form.img_english_Click();
  EXPECT_TRUE(w.view.set.empty());
  EXPECT_TRUE(w.view.shown.empty());
  EXPECT_TRUE(w.view.started.empty());
  EXPECT_EQ(w.form.language(), Language::kSpanish);
}

TEST(FrmIndexRecovery, CompletedRunShowsNoticeAndKeepsItAcrossLanguages) {
  Window w;
  w.form.Form_Load();
  // Seeds one value that the run must remove; the empty map afterwards shows that the run's delete
  // reached it.
  w.registry.values
      ["HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies"
       "\\System\\DisableTaskmgr"] = "1";
  EXPECT_FALSE(w.form.notice_visible());
  w.form.cmd_recuperar_Click();
  EXPECT_TRUE(w.registry.values.empty());
  // One open and one close, plus a write and a delete for each of the nineteen values in a fully
  // ticked run.
  EXPECT_EQ(w.registry.calls.size(), 2u + 38u);
  // The restart notice is two visibility changes in this order: the message label first, then img.
  const std::vector<std::pair<std::string, bool>> notice = {{"mensajereinicia", true},
                                                            {"img", true}};
  EXPECT_EQ(w.view.shown, notice);
  EXPECT_TRUE(w.rt.dialogs.shown.empty());

  w.form.english();
  EXPECT_TRUE(w.form.notice_visible());
  EXPECT_EQ(w.view.shown, notice);  // the switch did not touch visibility
  // The notice stays shown, and only its text is replaced with the English one.
  EXPECT_EQ(w.view.texts["mensajereinicia"], "Restart your PC, place.");
}

TEST(FrmIndexRecovery, UntickedBoxesAreLeftAlone) {
  Window w;
  w.view.boxes = std::vector<int>(12, kUnchecked);
  w.view.boxes[4] = kChecked;  // the taskbar: eight values
  w.view.boxes[0] = kGrayed;   // greyed is not ticked
  w.form.cmd_recuperar_Click();
  // 2 + 16 is the open and close around the taskbar option's eight write-and-delete pairs; the
  // greyed first box adds nothing.
  EXPECT_EQ(w.registry.calls.size(), 2u + 16u);
  EXPECT_TRUE(w.form.notice_visible());
}

TEST(FrmIndexRecovery, RegistryFailureIsReportedAndTheWindowStays) {
  struct Case {
    Language language;
    const char* must_contain;
  };
  // The failure text depends on the language, so each case looks for a hint word from that
  // language's text as well as the failing value's path.
  for (const Case& c : {Case{Language::kSpanish, "administrador"},
                        Case{Language::kEnglish, "Administrator rights"}}) {
    Window w;
    // There is no Form_Load here; the form's current language alone decides the message text.
    if (c.language == Language::kEnglish) w.form.english();
    const std::string denied =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"
        "\\DisableSR";
    // Denying the first machine-wide value, the 16th of the nineteen, lets fifteen values succeed
    // before the run fails.
    w.registry.deny_write = denied;
    // The registry error must be caught inside the click handler and turned into a dialog.
    EXPECT_NO_THROW(w.form.cmd_recuperar_Click());
    ASSERT_EQ(w.rt.dialogs.shown.size(), 1u);
    const mem::ShownMessage& m = w.rt.dialogs.shown[0];
    EXPECT_EQ(m.title, "Quillmar");
    EXPECT_NE(m.text.find(denied), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(c.must_contain), std::string::npos) << m.text;
    // A failed run shows no restart notice and changes no visibility.
    EXPECT_FALSE(w.form.notice_visible());
    EXPECT_TRUE(w.view.shown.empty());
    // 15 values cleared, the failing write, then the access is released.
    EXPECT_EQ(w.registry.calls.size(), 1u + 30u + 1u);
    // The access is closed even though the run stopped on an error.
    EXPECT_EQ(w.registry.calls.back(), "close");

    // The window is still usable: with the right granted, the next run completes.
    w.registry.deny_write.reset();
    w.form.cmd_recuperar_Click();
    EXPECT_TRUE(w.form.notice_visible());
  }
}

// The look at what else blocks the ticked features comes once the run is said: after the notice
// of a completed run, after the message of a failed one; once per click.
TEST(FrmIndexRecovery, AfterRunStepFollowsWhatTheRunSays) {
  struct Seen {
    bool completed;
    size_t visibility_changes;
    size_t messages;
    bool operator==(const Seen&) const = default;
  };
  // Runs once for each outcome; on_finished records how many visibility changes and messages
  // existed at the moment RunFinished was called.
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed run" : "completed run");
    Window w;
    std::vector<Seen> seen;
    w.view.on_finished = [&](bool completed) {
      seen.push_back({completed, w.view.shown.size(), w.rt.dialogs.shown.size()});
    };
    if (fail)
      w.registry.deny_write =
          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"
          "\\DisableSR";
    w.form.cmd_recuperar_Click();
    // There is exactly one RunFinished per click: a completed run has already shown both notice
    // controls and no message, and a failed one has shown its single message and no notice.
    const std::vector<Seen> expected = {fail ? Seen{false, 0, 1} : Seen{true, 2, 0}};
    EXPECT_EQ(seen, expected);
  }
}

TEST(FrmIndexRecovery, OtherFailuresNameTheReasonWithoutTheAdminHint) {
  // For this error, the message must name the value's path and the system's reason but carry no
  // Administrator hint.
  const RegistryError e("HKEY_CURRENT_USER\\X\\Y", 1018, "The key is marked for deletion.");
  const std::string text = RecoveryFailureMessage(Language::kEnglish, e);
  EXPECT_NE(text.find("HKEY_CURRENT_USER\\X\\Y"), std::string::npos);
  EXPECT_NE(text.find("The key is marked for deletion."), std::string::npos);
  EXPECT_EQ(text.find("Administrator"), std::string::npos);
}

TEST(FrmIndexWebLink, StartsExplorerByFullPathAndReportsFailure) {
  Window w;
  // Starts explorer.exe from the view's Windows folder, with the web address as its argument.
  w.form.lbl_web_Click();
  ASSERT_EQ(w.view.started.size(), 1u);
  EXPECT_EQ(w.view.started[0].first, "C:\\windows\\explorer.exe");
  EXPECT_EQ(w.view.started[0].second, kWebAddress);
  EXPECT_NE(std::string(kWebAddress).find("example."), std::string::npos);
  EXPECT_TRUE(w.rt.dialogs.shown.empty());

  // A non-empty start error must surface as a Quillmar dialog that carries the system's text.
  w.view.start_error = "The system cannot find the file specified.";
  w.form.lbl_web_Click();
  ASSERT_EQ(w.rt.dialogs.shown.size(), 1u);
  EXPECT_EQ(w.rt.dialogs.shown[0].title, "Quillmar");
  EXPECT_NE(w.rt.dialogs.shown[0].text.find("cannot find"), std::string::npos);
}

}  // namespace
}  // namespace qm
