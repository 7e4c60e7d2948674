// An offline Windows's hive that is damaged or was not closed cleanly is said in the run's
// language: the hive layer tells what is wrong in parts, and the tool words them, in text and in
// the JSON "error" alike (both carry this message).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/hive_texts.h"
#include "platform/hive/hive_errors.h"

namespace qm {
namespace {

using Bytes = std::vector<uint8_t>;

// Stores v little-endian, low byte first: 0x01020304 becomes 04 03 02 01. The vector must already
// reach at+4, because operator[] does not grow it.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A hive's base block as its format describes it: "regf", the two sequence numbers, no bins,
// and the XOR of the first 127 double words at 0x1FC.
Bytes Header(uint32_t begun, uint32_t ended) {
  // A zeroed 4 KiB block: apart from the signature, the two sequence numbers and the checksum,
  // every field stays zero.
  Bytes b(0x1000, 0);
  b[0] = 'r', b[1] = 'e', b[2] = 'g', b[3] = 'f';
  Put32(b, 0x04, begun);
  Put32(b, 0x08, ended);
  // The XOR runs over the 127 double words before 0x1FC, each read little-endian. The uint32_t on
  // the top byte keeps the 24-bit shift out of int's sign bit. For Header(5, 4) the sum is "regf"
  // read as 0x66676572, XOR 5, XOR 4, which is 0x66676573.
  uint32_t sum = 0;
  for (size_t at = 0; at < 0x1FC; at += 4)
    sum ^= b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
  Put32(b, 0x1FC, sum);
  return b;
}

// A folder for this process under the system's temporary folder, named by the pid. It is removed
// with all its files when the test ends.
class HiveFolder {
 public:
  HiveFolder()
      : folder_(std::filesystem::temp_directory_path() /
                ("qm-hive-texts-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~HiveFolder() { std::filesystem::remove_all(folder_); }
  // The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is handed back for reading. Empty bytes make a zero-length file.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

 private:
  std::filesystem::path folder_;
};

TEST(CliHiveTexts, EachProblemInBothLanguages) {
  HiveFolder folder;
  // Flipping the low bit of the stored checksum leaves the header otherwise sound, with equal
  // sequence numbers, so only the checksum is wrong.
  Bytes torn_checksum = Header(3, 3);
  torn_checksum[0x1FC] ^= 1;
  const std::string empty = folder.Write("EMPTY", {});
  const std::string checksum = folder.Write("CHECKSUM", torn_checksum);
  // Sequence numbers 5 and 4 differ, which is why the expected text quotes "5 and 4".
  const std::string torn = folder.Write("TORN", Header(5, 4));
  // The hive itself is clean (4 and 4). The log is found by the hive's file name plus ".LOG1", and
  // its sequence number 9 is what makes the hive not clean.
  const std::string logged = folder.Write("SOFTWARE", Header(4, 4));
  folder.Write("SOFTWARE.LOG1", Header(9, 9));
  // Each text is a prefix of what is said. In the torn case it stops inside the --force note, so
  // the rest of that line is not pinned.
  const struct {
    std::string path;
    long code;
    std::string english, spanish;
  } cases[] = {
      {empty, hive::kHiveDamaged,
       "The hive " + empty + " is damaged: the file is empty. It is left as it is.",
       "El subárbol " + empty + " está dañado: el archivo está vacío. Se deja como está."},
      {checksum, hive::kHiveDamaged,
       "The hive " + checksum + " is damaged: its header's checksum is wrong. It is left as it is.",
       "El subárbol " + checksum +
           " está dañado: la suma de comprobación de su cabecera es incorrecta. Se deja como "
           "está."},
      {torn, hive::kHiveNotClean,
       "The hive " + torn +
           " was not saved completely: Windows stopped while writing it (the two sequence "
           "numbers in its header differ, 5 and 4). Start Windows and shut it down fully (turn "
           "Fast Startup off, or run shutdown /s /t 0), then try again.\n(--force opens it "
           "anyway",
       "El subárbol " + torn +
           " no se guardó por completo: Windows se detuvo mientras lo escribía (los dos números "
           "de secuencia de su cabecera difieren, 5 y 4). Inicie Windows y apáguelo por completo "
           "(desactive el inicio rápido, o ejecute shutdown /s /t 0) y vuelva a intentarlo.\n"
           "(--force lo abre de todos modos"},
      {logged, hive::kHiveNotClean,
       "The hive " + logged +
           " has changes in its log SOFTWARE.LOG1 that Windows has not yet written into it (the "
           "log's sequence number 9 is newer than the hive's 4).",
       "El subárbol " + logged +
           " tiene cambios en su registro de transacciones SOFTWARE.LOG1 que Windows aún no ha "
           "escrito en él (el número de secuencia del registro, 9, es posterior al del subárbol, "
           "4)."},
  };
  for (const auto& c : cases) {
    // A problem must be found for each file, and its code decides whether the third argument to
    // HiveProblemText below is true.
    const auto problem = hive::CheckHiveFile(c.path, false);
    ASSERT_TRUE(problem) << c.path;
    EXPECT_EQ(problem->code, c.code) << c.path;
    const bool unclean = c.code == hive::kHiveNotClean;
    // rfind(text, 0) looks only at position 0, so it yields 0 exactly when the whole text begins
    // with the expected one, and npos otherwise. On failure the whole text is printed.
    EXPECT_EQ(
        HiveProblemText(TextsFor(CliLanguage::kEnglish), *problem, unclean).rfind(c.english, 0), 0u)
        << HiveProblemText(TextsFor(CliLanguage::kEnglish), *problem, unclean);
    EXPECT_EQ(
        HiveProblemText(TextsFor(CliLanguage::kSpanish), *problem, unclean).rfind(c.spanish, 0), 0u)
        << HiveProblemText(TextsFor(CliLanguage::kSpanish), *problem, unclean);
  }

  // What hivex could not read, and a file that cannot be read, with the system's reason.
  const struct {
    // These problems are built directly, not read from a file, so /w/SAM need not exist. The
    // system's reason "Bad message" is quoted as it is in both languages.
    hive::HiveTrouble trouble;
    std::string english, spanish;
  } read_failures[] = {
      {hive::HiveTrouble::kUnreadable,
       "The hive /w/SAM is damaged: hivex cannot read it (Bad message). It is left as it is.",
       "El subárbol /w/SAM está dañado: hivex no puede leerlo (Bad message). Se deja como está."},
      {hive::HiveTrouble::kPartUnreadable,
       "The hive /w/SAM is damaged: hivex cannot read a part of it (Bad message). It is left as "
       "it is.",
       "El subárbol /w/SAM está dañado: hivex no puede leer una parte de él (Bad message). Se "
       "deja como está."},
      {hive::HiveTrouble::kCannotRead, "Cannot read the hive /w/SAM: Bad message.",
       "No se puede leer el subárbol /w/SAM: Bad message."},
  };
  for (const auto& c : read_failures) {
    // All three share the code kHiveDamaged, yet kCannotRead is worded without "damaged": the
    // wording follows the trouble, not the code.
    const hive::HiveProblem problem{hive::kHiveDamaged, "English", c.trouble, "/w/SAM",
                                    "Bad message"};
    // Here the whole text is compared, not a prefix.
    EXPECT_EQ(HiveProblemText(TextsFor(CliLanguage::kEnglish), problem, false), c.english);
    EXPECT_EQ(HiveProblemText(TextsFor(CliLanguage::kSpanish), problem, false), c.spanish);
  }
}

}  // namespace
}  // namespace qm
