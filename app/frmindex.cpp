/*
 * Fills the window's controls with the texts of the chosen language and handles the link and
 * button clicks, reaching the window only through FrmIndexView. Form_Load sets the Spanish texts.
 * spanish and english rebuild all fifteen texts through LanguageTexts and remember the language,
 * which later message boxes read. cmd_recuperar_Click runs RunRecovery with the injected registry
 * opener and the view's check values, then shows the restart notice and tells the view whether the
 * run completed.
 */
#include "app/frmindex.h"

#include "platform/runtime.h"

namespace qm {

const char kWebAddress[] = "http://www.example.com/";

namespace {

constexpr char kSpanishCaption[] =
    "Recuperar opciones se\xC3\xB1"
    "aladas";
constexpr char kSpanishInfo[] =
    "Bienvenido a Quillmar , este programa le ayudara a recuperar las opciones que fueron "
    "deshabilitadas o alteradas por alguna persona o algun virus, se recomienda usar despues de "
    "desinfectar su equipo , ya que de lo contrario los cambios no surtiran efecto.";
constexpr char kSpanishNotice[] = "Reinicie su PC para que los cambios se carguen correctamente";

constexpr char kEnglishCaption[] = "Recover items selected";
constexpr char kEnglishInfo[] =
    "Welcome to Quillmar , this program would help him to recover the options that "
    "deshabilitadas or were altered by some person or some virus, is recommended to use after "
    "disinfecting its equipment, since otherwise the changes do not surtiran effect.";
constexpr char kEnglishNotice[] = "Restart your PC, place.";

}  // namespace

// Slots 0 and 1 hold the caption and the welcome text, and slot 14 holds the notice. Option i
// lands at 2 + i, so the twelve kRecoveryOptions entries fill slots 2 to 13, with the last at 13;
// the array size depends on there being exactly twelve options.
std::array<LanguageText, 15> LanguageTexts(Language language) {
  // Any language other than kSpanish gets the English texts.
  const bool es = language == Language::kSpanish;
  std::array<LanguageText, 15> texts;
  texts[0] = {"cmd_recuperar", es ? kSpanishCaption : kEnglishCaption};
  texts[1] = {"lblinfo", es ? kSpanishInfo : kEnglishInfo};
  for (size_t i = 0; i < kRecoveryOptions.size(); ++i)
    texts[2 + i] = {kRecoveryOptions[i].control,
                    es ? kRecoveryOptions[i].spanish : kRecoveryOptions[i].english};
  texts[14] = {"mensajereinicia", es ? kSpanishNotice : kEnglishNotice};
  return texts;
}

std::string RecoveryFailureMessage(Language language, const RegistryError& error) {
  const bool es = language == Language::kSpanish;
  std::string text = es ? "No se pudo borrar el valor del registro:\n"
                        : "The registry value could not be cleared:\n";
  text += error.value_name() + "\n\n" + error.reason();
  // Only the access-denied code adds the advice to run as administrator; any other failure shows
  // just the value name and the reason.
  if (error.code() == kAccessDenied) {
    text += es ? "\n\nSe necesitan derechos de administrador: ejecute Quillmar como "
                 "administrador y vuelva a intentarlo."
               : "\n\nAdministrator rights are needed: run Quillmar as an administrator and "
                 "try again.";
  }
  return text;
}

frmindex::frmindex(FrmIndexView& view, RegistryOpener open_registry)
    : view_(view), open_registry_(std::move(open_registry)) {}

void frmindex::Form_Load() { spanish(); }

void frmindex::spanish() { SetTexts(Language::kSpanish); }

void frmindex::english() { SetTexts(Language::kEnglish); }

void frmindex::SetTexts(Language language) {
  language_ = language;
  for (const LanguageText& t : LanguageTexts(language)) view_.SetText(t.control, t.text);
}

void frmindex::lbl_web_Click() {
  // By its full path in the Windows folder: a bare name would be looked up through the
  // search path, where an explorer.exe planted in the current folder would run instead.
  const std::string explorer = view_.WindowsFolder() + "\\explorer.exe";
  const std::string error = view_.StartProgram(explorer, kWebAddress);
  // A start failure is dropped silently when the runtime has no dialogs object.
  if (error.empty() || !Rt().dialogs) return;
  const bool es = language_ == Language::kSpanish;
  Rt().dialogs->MessageBox(
      (es ? "No se pudo abrir " : "Could not open ") + std::string(kWebAddress) + "\n\n" + error,
      Rt().app_title, MessageIcon::kExclamation);
}

void frmindex::cmd_recuperar_Click() {
  try {
    // Each check box is read through the view when its option's turn comes, so the view must stay
    // valid for the whole run.
    RunRecovery(open_registry_, [this](int index) { return view_.CheckValue(index); });
  } catch (const RegistryError& e) {
    // Values cleared so far stay cleared; the notice is kept for a completed run.
    if (Rt().dialogs)
      Rt().dialogs->MessageBox(RecoveryFailureMessage(language_, e), Rt().app_title,
                               MessageIcon::kCritical);
    view_.RunFinished(false);
    return;
  }
  // This is set only after RunRecovery returned normally, and nothing here sets it back to false,
  // so it stays true once a run has completed.
  notice_visible_ = true;
  view_.SetVisible("mensajereinicia", true);
  view_.SetVisible("img", true);
  view_.RunFinished(true);
}

}  // namespace qm
