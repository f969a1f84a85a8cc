/*
 * Keeps named lists of strings in QSettings as arrays, each entry under "path" and the count under
 * "size". readList accepts only data shaped exactly like such an array and reads anything else as
 * missing. writeList replaces the whole array and syncs it to disk at once.
 */
#include "ui/qt_settings.h"

namespace brevane {

namespace {

constexpr const char* kSizeKey = "size";
constexpr const char* kEntryKey = "path";

QString KeyOf(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QtSettings::QtSettings()
    : settings_(std::make_unique<QSettings>(QStringLiteral("Halvern"), QStringLiteral("Brevane"))) {}

QtSettings::QtSettings(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

std::optional<std::vector<std::string>> QtSettings::readList(std::string_view name) const {
  QSettings& s = *settings_;
  // Syncing first picks up what another process wrote since the last read, and lets status()
  // report a file that cannot be read or parsed.
  s.sync();
  if (s.status() != QSettings::NoError) return std::nullopt;
  const QString key = KeyOf(name);
  // A plain value under the name, or a group that is no array, is not a list.
  if (s.contains(key) || !s.childGroups().contains(key)) return std::nullopt;
  // A group without a "size" entry was not written by beginWriteArray, so it is no list.
  if (!s.contains(key + QLatin1Char('/') + QLatin1String(kSizeKey))) return std::nullopt;
  bool ok = false;
  const int size = s.value(key + QLatin1Char('/') + QLatin1String(kSizeKey)).toInt(&ok);
  // A size of "abc" fails toInt and a size of -1 is negative; either reads as missing. A size of 0
  // reads as an empty list.
  if (!ok || size < 0) return std::nullopt;

  std::vector<std::string> list;
  // beginReadArray returns the stored size, so the loop runs over the count checked above.
  const int count = s.beginReadArray(key);
  for (int i = 0; i < count; ++i) {
    s.setArrayIndex(i);
    const QVariant value = s.value(QLatin1String(kEntryKey));
    if (value.typeId() == QMetaType::QByteArray) {
      list.push_back(value.toByteArray().toStdString());
    } else if (value.typeId() == QMetaType::QString) {  // written by hand
      list.push_back(value.toString().toStdString());
    } else {
      // An entry that is missing or of another type makes the whole list missing; the array is
      // ended first so that later calls do not start inside its group.
      s.endArray();
      return std::nullopt;
    }
  }
  s.endArray();
  return list;
}

bool QtSettings::writeList(std::string_view name, const std::vector<std::string>& list) {
  QSettings& s = *settings_;
  const QString key = KeyOf(name);
  s.remove(key);  // entries past the new end must not stay behind
  s.beginWriteArray(key, static_cast<int>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    s.setArrayIndex(static_cast<int>(i));
    s.setValue(QLatin1String(kEntryKey), QByteArray::fromStdString(list[i]));
  }
  s.endArray();
  // Syncing now makes status() report a failed write, for example to a file that cannot be
  // written, so the caller gets false.
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace brevane
