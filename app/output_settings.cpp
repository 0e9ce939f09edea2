/*
 * Carries a user's output choices between memory and an INI file. Loading and saving both go
 * through OutputChoiceTexts, one text per key, so the conversion to and from real choices stays
 * outside the QSettings code. Both must use the same group and keys, or saved values would not be
 * found again.
 */
#include "app/output_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "common/message_catalogue.h"
#include "common/message_text.h"

namespace quorlin {
namespace {

// Paths are file-system bytes inside the program and text in the file.
QString FromNative(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string ToNative(const QString& text) { return QFile::encodeName(text).toStdString(); }

// A missing key gives an invalid QVariant and so an empty text, which ChoicesFromTexts has to
// accept. For the list case, an unquoted /data/a,b arrives as "/data/a" and "b" and is joined back
// to /data/a,b.
std::string ValueText(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QString::fromLatin1(key));
    // an unquoted value with commas, as a hand edit may leave it, reads as a list
    if (value.typeId() == QMetaType::QStringList) return ToNative(value.toStringList().join(QLatin1Char(',')));
    return ToNative(value.toString());
}

}  // namespace

QString OutputSettingsPath() {
    // Unset and empty look the same here, and both fall back to the home directory.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // the base directory specification ignores a relative value
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quorlin2/quorlin2.conf");
}

OutputChoices LoadOutputChoices(const QString& path) {
    if (!QFileInfo::exists(path)) return {};
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QString::fromLatin1(kOutputGroup));
    OutputChoiceTexts texts;
    texts.format = ValueText(settings, kFormatKey);
    texts.folder = ValueText(settings, kFolderKey);
    texts.merge = ValueText(settings, kMergeKey);
    texts.fill = ValueText(settings, kFillKey);
    return ChoicesFromTexts(texts);
}

Status SaveOutputChoices(const QString& path, const OutputChoices& choices) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    const OutputChoiceTexts texts = TextsOf(choices);
    settings.beginGroup(QString::fromLatin1(kOutputGroup));
    settings.setValue(QString::fromLatin1(kFormatKey), FromNative(texts.format));
    settings.setValue(QString::fromLatin1(kFolderKey), FromNative(texts.folder));
    settings.setValue(QString::fromLatin1(kMergeKey), FromNative(texts.merge));
    settings.setValue(QString::fromLatin1(kFillKey), FromNative(texts.fill));
    settings.endGroup();
    // setValue only changes QSettings' copy in memory; sync writes it out now, so that the status
    // below can report a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return Status::Failure(Format(kChoicesNotKeptText, MessageText(ToNative(path))));
    }
    return Status::Success();
}

}  // namespace quorlin
