/*
 * Holds the after-run dialog's wording in English and Spanish and builds its lines.
 * AfterRunTextsFor chooses one of two constant tables, and FeatureName reads the shared feature
 * table. LeftItemText joins a feature name, the words for its kind and its place, and
 * WorkerFailedText formats an exit code.
 */
#include "app/after_run_texts.h"

#include <cstdio>

#include "app/after_run.h"
#include "policy/locations.h"

namespace qm {
namespace {

// Aggregate initialisation is positional, so the strings must follow the order of the
// AfterRunTexts fields.
constexpr AfterRunTexts kEnglish = {
    "The options are recovered, but some of those you ticked are still blocked:",
    "Fixing them needs an administrator: Windows will ask for permission.",
    "Fix these now",
    "Close",
    "Done. What happened to each option:",
    "open again",
    "failed",
    "came back: something writes it again",
    "a program running on this PC",
    "Windows refused the change even to an administrator",
    "A copy of everything that was changed is in ",
    " (quillmar-cli undo puts it back).",
    "Nothing was changed: the copy of what would change could not be saved. ",
    "Nothing more was changed: permission was not given.",
    "Still blocked:",
    "Run Quillmar as an administrator to do the rest.",
    "The repair could not be started: ",
    "The recovery stopped before the end, and some of the options you ticked are still blocked:",
    "left as it is, as quillmar-cli undo could not put it back: ",
};

// Literals are split after a hex escape when the next letter is a hex digit, since the escape
// would otherwise swallow it; adjacent literals join into one string.
constexpr AfterRunTexts kSpanish = {
    "Las opciones se recuperaron, pero algunas de las que marc\xC3\xB3 siguen bloqueadas:",
    "Para arreglarlas hace falta un administrador: Windows le pedir\xC3\xA1 permiso.",
    "Arreglarlas ahora",
    "Cerrar",
    "Listo. Lo que pas\xC3\xB3 con cada opci\xC3\xB3n:",
    "vuelve a funcionar",
    "no se pudo",
    "volvi\xC3\xB3: algo lo vuelve a escribir",
    "un programa que se ejecuta en este PC",
    "Windows rechaz\xC3\xB3 el cambio incluso a un administrador",
    "Hay una copia de todo lo que se cambi\xC3\xB3 en ",
    " (quillmar-cli undo la vuelve a poner).",
    "No se cambi\xC3\xB3 nada: no se pudo guardar la copia de lo que iba a cambiar. ",
    "No se cambi\xC3\xB3 nada m\xC3\xA1s: no se dio el permiso.",
    "Sigue bloqueado:",
    "Ejecute Quillmar como administrador para hacer el resto.",
    "No se pudo iniciar el arreglo: ",
    "La recuperaci\xC3\xB3n se detuvo antes de terminar, y algunas de las opciones que "
    "marc\xC3\xB3 "
    "siguen bloqueadas:",
    "se dej\xC3\xB3 como estaba, porque quillmar-cli undo no podr\xC3\xAD"
    "a volver a ponerlo: ",
};

// What each kind of place does to the feature, said before the place itself.
struct KindWords {
  LeftKind kind;
  const char* english;
  const char* spanish;
};
// Searched by kind, so a kind missing from this table gets no words.
constexpr KindWords kKindWords[] = {
    {LeftKind::kUserValue, "still turned off for your account", "sigue desactivado para su cuenta"},
    {LeftKind::kMachineValue, "also disabled for every user of this PC",
     "tambi\xC3\xA9n est\xC3\xA1 desactivado para todos los usuarios de este PC"},
    {LeftKind::kDebugger, "another program is started in its place",
     "se abre otro programa en su lugar"},
    {LeftKind::kDisallowRun, "Windows is told not to start it",
     "Windows tiene orden de no abrirlo"},
    {LeftKind::kRestrictRun, "Windows starts only the programs on a list, and it is not on it",
     "Windows solo abre los programas de una lista, y no est\xC3\xA1 en ella"},
    {LeftKind::kAssociation, "programs no longer start the way Windows starts them",
     "los programas ya no se abren como los abre Windows"},
    {LeftKind::kPolicyFile, "a Group Policy file of this PC turns it off again",
     "un archivo de directivas de grupo de este PC lo vuelve a desactivar"},
};

}  // namespace

const AfterRunTexts& AfterRunTextsFor(Language language) {
  // Any language other than Spanish gets English.
  return language == Language::kSpanish ? kSpanish : kEnglish;
}

std::string WorkerFailedText(unsigned long exit_code, Language language) {
  char code[16];
  // Masked to 32 bits so a wider unsigned long still prints eight digits: 5 gives "0x00000005",
  // which fits the 16-byte buffer.
  std::snprintf(code, sizeof code, "0x%08lX", exit_code & 0xFFFFFFFFul);
  // The Spanish literal is split for the same hex-escape reason as the table above.
  return std::string(language == Language::kSpanish
                         ? "El arreglo con permisos de administrador no funcion\xC3\xB3 (c\xC3\xB3"
                           "digo "
                         : "The repair with an administrator's rights did not work (code ") +
         code + ").";
}

std::string FeatureName(int feature, Language language) {
  // Out-of-range numbers give an empty name; the table starts at index 0, so feature 1 is entry 0.
  if (feature < 1 || feature > kFeatureCount) return {};
  const PolicyFeature& f = kPolicyFeatures[feature - 1];
  return language == Language::kSpanish ? f.spanish : f.english;
}

std::string LeftItemText(const LeftItem& item, Language language) {
  std::string words;
  // Linear scan; when no entry matches, words stays empty.
  for (const KindWords& k : kKindWords)
    if (k.kind == item.kind) words = language == Language::kSpanish ? k.spanish : k.english;
  // The place a person can look up: the debugger's command, else the value or the file.
  std::string place = item.place;
  // For a debugger with a command, the command replaces the key; a policy file with a value name
  // becomes "path: value name".
  if (item.kind == LeftKind::kDebugger && !item.detail.empty()) place = item.detail;
  if (item.kind == LeftKind::kPolicyFile && !item.detail.empty()) place += ": " + item.detail;
  return FeatureName(item.feature, language) + ": " + words + " (" + place + ")";
}

}  // namespace qm
