// The main window's logic, apart from any window system: the texts of the two languages, the
// handlers of its links and of the button's Click, and the restart notice. The window itself
// (app/win32) implements FrmIndexView and forwards its events here.
#pragma once
#include <array>
#include <string>

#include "app/recovery.h"

namespace qm {

enum class Language { kSpanish, kEnglish };

// One text the language procedures set: the control's name and the text.
struct LanguageText {
  const char* control;
  const char* text;
};

// The fifteen texts of a language, in the order the procedure sets them: the button's caption,
// the welcome text, the twelve check boxes in option order, the restart notice.
std::array<LanguageText, 15> LanguageTexts(Language language);

// The maker's web site, opened by the link over the logo.
extern const char kWebAddress[];

// What the logic needs from the window.
class FrmIndexView {
 public:
  virtual ~FrmIndexView() = default;
  // Sets a control's text: the button's through its Caption property, the others' captions.
  virtual void SetText(const std::string& control, const std::string& text) = 0;
  // The value of the option's check box (0-based option index): 0, 1 or 2.
  virtual int CheckValue(int option_index) = 0;
  // Shows or hides a control (the notice's label `mensajereinicia` and image `img`).
  virtual void SetVisible(const std::string& control, bool visible) = 0;
  // The Windows folder, without a trailing backslash.
  virtual std::string WindowsFolder() = 0;
  // Starts `program` (a full path) with `arguments` in a normal window that takes the focus.
  // Empty on success, else the system's reason.
  virtual std::string StartProgram(const std::string& program, const std::string& arguments) = 0;
  // The button's run is over and said (the notice shown, or the failure reported): the window
  // may go on to what still blocks the ticked features. `completed` is false after a failure.
  virtual void RunFinished(bool completed) { (void)completed; }
};

class frmindex {
 public:
  frmindex(FrmIndexView& view, RegistryOpener open_registry);

  // Load handler: the Spanish texts, before the window is first shown.
  void Form_Load();
  void spanish();
  void english();

  void lbl_spanish_Click() { spanish(); }
  void lbl_english_Click() { english(); }
  void lbl_web_Click();
  // The flags are decoration: a click on them does nothing.
  void img_spanish_Click() {}
  void img_english_Click() {}
  // The button's Click: the recovery action, then the restart notice. A registry failure is
  // reported in a message box and the window stays open.
  void cmd_recuperar_Click();

  Language language() const { return language_; }
  bool notice_visible() const { return notice_visible_; }

 private:
  void SetTexts(Language language);

  FrmIndexView& view_;
  RegistryOpener open_registry_;
  Language language_ = Language::kSpanish;
  bool notice_visible_ = false;
};

// The message shown when the recovery stopped at a value, in the window's language.
std::string RecoveryFailureMessage(Language language, const RegistryError& error);

}  // namespace qm
