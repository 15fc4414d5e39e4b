// korvel-mkfw IMAGE OUT.dat [--key FILE]: makes a firmware file the service tool accepts,
// with the same key the tool uses (its key file lookup) or the key file given.
// korvel-mkfw --new-key OUT.ini: a fresh key file; --test-image VERSION OUT.bin [--size N]: an
// image with the markers a firmware file needs, for trying the update against korvel-sim.

#include "FirmwareArchiveWriter.h"
#include "NewKeyFile.h"
#include "TestImage.h"
#include "firmware/FirmwareArchive.h"
#include "firmware/FirmwareKey.h"
#include "resources/RuntimeFolder.h"
#include "resources/StringTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// String-table ids of the program's texts.
namespace MkfwText {
constexpr quint16 HelpOption = 756; // shared with korvel-cli
constexpr quint16 VersionOption = 757;
constexpr quint16 Description = 785;
constexpr quint16 ImageArgument = 786;
constexpr quint16 OutArgument = 787;
constexpr quint16 KeyOption = 788;
constexpr quint16 StoreOption = 789;
constexpr quint16 NoEncryptionOption = 790;
constexpr quint16 EntryNameOption = 791;
constexpr quint16 Usage = 792;
constexpr quint16 BadKeyFile = 793;
constexpr quint16 MarkerWarning = 794;
constexpr quint16 Written = 795;
constexpr quint16 BuiltInKey = 796;
constexpr quint16 NewKeyOption = 1356;
constexpr quint16 TestImageOption = 1357;
constexpr quint16 SizeOption = 1358;
constexpr quint16 KeyWritten = 1359;
constexpr quint16 Exists = 1360;
constexpr quint16 ImageWritten = 1361;
constexpr quint16 NotAVersion = 1362;
constexpr quint16 NotASize = 1363;
} // namespace MkfwText

// Writes to stderr with the program's prefix and returns exit status 1, so callers can end with
// return Fail(...).
int Fail(const QString& text) {
    std::fprintf(stderr, "korvel-mkfw: %s\n", qPrintable(text));
    return 1;
}

// WriteNewKeyFile gets a fresh random key. A reason of "exists" becomes the localized Exists text;
// any other reason is printed as it came, after the path.
int NewKey(const QString& path) {
    QString reason;
    if (!WriteNewKeyFile(path, RandomFirmwareKey(), &reason)) {
        return Fail(reason == QLatin1String("exists") ? LoadText(MkfwText::Exists).arg(path)
                                                      : QStringLiteral("%1: %2").arg(path, reason));
    }
    // Where it is, never what it holds.
    std::fprintf(stdout, "%s\n", qPrintable(LoadText(MkfwText::KeyWritten).arg(path)));
    return 0;
}

// The version is checked before the size, so a bad version is reported even when the size is also
// bad.
int TestImage(const QString& version, const QString& path, const QString& sizeText) {
    if (!IsFirmwareVersionText(version))
        return Fail(LoadText(MkfwText::NotAVersion).arg(version));
    bool ok = true;
    // ok starts true, so when --size is absent the default 4096 passes the check below without a
    // parse.
    const int size = sizeText.isEmpty() ? kDefaultTestImageSize : sizeText.toInt(&ok);
    // A size that is not an integer, below 1 or above kMaxFirmwareImageSize fails and echoes the
    // text as given. For example "--size 0" and "--size abc" both fail.
    if (!ok || size < 1 || size > kMaxFirmwareImageSize)
        return Fail(LoadText(MkfwText::NotASize).arg(sizeText));
    const QByteArray image = MakeTestImage(version, size);
    // QSaveFile writes to a temporary file and replaces the path only on commit, so any failure
    // here leaves an existing file at the path as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(image) != image.size() || !out.commit())
        return Fail(QStringLiteral("%1: %2").arg(path, out.errorString()));
    std::fprintf(
        stdout, "%s\n",
        qPrintable(
            LoadText(MkfwText::ImageWritten).arg(path, version, QString::number(image.size()))));
    return 0;
}

} // namespace

// --new-key is checked first, then --test-image, then the build mode, so --new-key wins when both
// modes are given.
int main(int argc, char** argv) {
    EnsureRuntimeFolder();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-mkfw"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    QCommandLineParser parser;
    parser.setApplicationDescription(LoadText(MkfwText::Description));
    // Our own --help and --version, so their texts come from the string table too.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  LoadText(MkfwText::HelpOption));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     LoadText(MkfwText::VersionOption));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("IMAGE"), LoadText(MkfwText::ImageArgument));
    parser.addPositionalArgument(QStringLiteral("OUT.dat"), LoadText(MkfwText::OutArgument));
    parser.addOptions({
        {QStringLiteral("key"), LoadText(MkfwText::KeyOption), QStringLiteral("FILE")},
        {QStringLiteral("store"), LoadText(MkfwText::StoreOption)},
        {QStringLiteral("no-encryption"), LoadText(MkfwText::NoEncryptionOption)},
        {QStringLiteral("entry-name"), LoadText(MkfwText::EntryNameOption), QStringLiteral("NAME")},
        {QStringLiteral("new-key"), LoadText(MkfwText::NewKeyOption), QStringLiteral("OUT.ini")},
        {QStringLiteral("test-image"), LoadText(MkfwText::TestImageOption),
         QStringLiteral("VERSION")},
        {QStringLiteral("size"), LoadText(MkfwText::SizeOption), QStringLiteral("N")},
    });
    // process() prints an error and exits on an unknown option or a missing option value, before
    // any mode is chosen.
    parser.process(app);
    // showHelp and showVersion both exit the program, so neither returns here.
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    const QStringList args = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("new-key"))) {
        // --new-key takes its path from the option value, so any positional argument is a usage
        // error.
        if (!args.isEmpty())
            return Fail(LoadText(MkfwText::Usage));
        return NewKey(parser.value(QStringLiteral("new-key")));
    }
    if (parser.isSet(QStringLiteral("test-image"))) {
        // --test-image needs exactly one positional argument, the output path; the version comes
        // from the option value.
        if (args.size() != 1)
            return Fail(LoadText(MkfwText::Usage));
        return TestImage(parser.value(QStringLiteral("test-image")), args.at(0),
                         parser.value(QStringLiteral("size")));
    }
    // The build mode needs exactly IMAGE and OUT.dat.
    if (args.size() != 2)
        return Fail(LoadText(MkfwText::Usage));

    const FirmwareKeySource source = parser.isSet(QStringLiteral("key"))
                                         ? ReadFirmwareKeyFile(parser.value(QStringLiteral("key")))
                                         : LoadFirmwareKey();
    // The key is checked before the image is opened, so a bad key file fails without touching
    // either file.
    if (!source.Usable())
        return Fail(LoadText(MkfwText::BadKeyFile).arg(source.Path, source.Problem()));

    QFile in(args.at(0));
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: %2").arg(args.at(0), in.errorString()));
    const QByteArray image = in.readAll();
    // readAll gives no failure result of its own, so the device error is checked afterwards to
    // catch a read that stopped partway.
    if (in.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("%1: %2").arg(args.at(0), in.errorString()));
    const QString markers = DescribeImageMarkers(image);
    // Unexpected image markers only produce a warning on stderr; the firmware file is still
    // written.
    if (!markers.isEmpty())
        std::fprintf(stderr, "korvel-mkfw: %s\n",
                     qPrintable(LoadText(MkfwText::MarkerWarning).arg(markers)));

    FirmwareArchiveOptions options;
    options.Store = parser.isSet(QStringLiteral("store"));
    options.Encrypt = !parser.isSet(QStringLiteral("no-encryption"));
    // EntryName keeps the default from FirmwareArchiveOptions unless --entry-name is given.
    if (parser.isSet(QStringLiteral("entry-name")))
        options.EntryName = parser.value(QStringLiteral("entry-name"));
    QByteArray dat;
    QString error;
    // MakeFirmwareFile fills dat on success or error on failure; only the error text is printed.
    if (!MakeFirmwareFile(image, source.Key, options, &dat, &error))
        return Fail(error);

    QSaveFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly) || out.write(dat) != dat.size() || !out.commit())
        return Fail(QStringLiteral("%1: %2").arg(args.at(1), out.errorString()));
    // The summary names the key file's path only when the key came from a file, and the localized
    // built-in text otherwise.
    const QString key = source.From == FirmwareKeySource::Origin::File
                            ? source.Path
                            : LoadText(MkfwText::BuiltInKey);
    std::fprintf(
        stdout, "%s\n",
        qPrintable(
            LoadText(MkfwText::Written).arg(args.at(1), QString::number(image.size()), key)));
    return 0;
}
