// korvel-mkfw IMAGE OUT.dat [--key FILE]: makes a firmware file the service tool accepts,
// with the same key the tool uses (its key file lookup) or the key file given.

#include "FirmwareArchiveWriter.h"
#include "firmware/FirmwareKey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

int Fail(const QString& text) {
    std::fprintf(stderr, "korvel-mkfw: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-mkfw"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes a Korvel firmware file (.dat) from a firmware image. The image must already\n"
        "hold its version marker and product tag. The key is korvel-firmware.ini beside this\n"
        "program, else in the user's configuration folder, else the built-in one; --key names\n"
        "a key file instead."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The firmware image."));
    parser.addPositionalArgument(QStringLiteral("OUT.dat"), QStringLiteral("The file to write."));
    parser.addOptions({
        {QStringLiteral("key"), QStringLiteral("Key file to use (korvel-firmware.ini format)."),
         QStringLiteral("FILE")},
        {QStringLiteral("store"), QStringLiteral("Store the image instead of deflating it.")},
        {QStringLiteral("no-encryption"),
         QStringLiteral("Leave the entry unencrypted (the tool reads it all the same).")},
        {QStringLiteral("entry-name"),
         QStringLiteral("Name of the entry in the archive (default firmware.bin)."),
         QStringLiteral("NAME")},
    });
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: korvel-mkfw IMAGE OUT.dat [--key FILE]"));

    const FirmwareKeySource source = parser.isSet(QStringLiteral("key"))
                                         ? ReadFirmwareKeyFile(parser.value(QStringLiteral("key")))
                                         : LoadFirmwareKey();
    if (!source.Usable())
        return Fail(QStringLiteral("key file %1: %2").arg(source.Path, source.Problem));

    QFile in(args.at(0));
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: %2").arg(args.at(0), in.errorString()));
    const QByteArray image = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("%1: %2").arg(args.at(0), in.errorString()));
    const QString markers = DescribeImageMarkers(image);
    if (!markers.isEmpty())
        std::fprintf(stderr, "korvel-mkfw: warning: %s (the tool will refuse this file)\n",
                     qPrintable(markers));

    FirmwareArchiveOptions options;
    options.Store = parser.isSet(QStringLiteral("store"));
    options.Encrypt = !parser.isSet(QStringLiteral("no-encryption"));
    if (parser.isSet(QStringLiteral("entry-name")))
        options.EntryName = parser.value(QStringLiteral("entry-name"));
    QByteArray dat;
    QString error;
    if (!MakeFirmwareFile(image, source.Key, options, &dat, &error))
        return Fail(error);

    QSaveFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly) || out.write(dat) != dat.size() || !out.commit())
        return Fail(QStringLiteral("%1: %2").arg(args.at(1), out.errorString()));
    std::fprintf(stdout, "%s: %lld bytes of image, key %s\n", qPrintable(args.at(1)),
                 static_cast<long long>(image.size()),
                 source.From == FirmwareKeySource::Origin::File ? qPrintable(source.Path)
                                                                : "built in");
    return 0;
}
