#include "history/HistoryLocation.h"

#include <QUrl>

namespace {

QString SchemeOf(const QString& text) {
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return QString::fromLatin1(scheme);
    }
    return QString();
}

QString Decoded(const QString& part) {
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// The user-info part of a server location: from after the scheme to the last '@' before the
// path; empty when there is none.
struct Authority {
    qsizetype Start = 0;
    qsizetype At = -1; // the '@', or -1
    qsizetype End = 0; // the '/' or '?' that ends it, or the text's end
};

Authority AuthorityOf(const QString& text, qsizetype start) {
    Authority a;
    a.Start = start;
    a.End = text.size();
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('/') || text.at(i) == QLatin1Char('?')) {
            a.End = i;
            break;
        }
    }
    a.At = text.lastIndexOf(QLatin1Char('@'), a.End - 1);
    if (a.At < start)
        a.At = -1;
    return a;
}

} // namespace

bool IsServerLocation(const QString& text) {
    return !SchemeOf(text).isEmpty();
}

bool ReadHistoryLocation(const QString& text, HistoryLocation* location) {
    *location = HistoryLocation();
    const QString scheme = SchemeOf(text);
    if (scheme.isEmpty()) {
        location->Path = text;
        return true;
    }
    location->Server = true;
    const Authority a = AuthorityOf(text, scheme.size());
    if (a.At >= 0) {
        const QString info = text.mid(a.Start, a.At - a.Start);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        location->User = Decoded(colon < 0 ? info : info.left(colon));
        if (colon >= 0)
            location->Password = Decoded(info.mid(colon + 1));
    }
    const qsizetype hostStart = a.At >= 0 ? a.At + 1 : a.Start;
    QString host = text.mid(hostStart, a.End - hostStart);
    // A port after the host, also after a bracketed IPv6 address.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon > host.lastIndexOf(QLatin1Char(']'))) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        location->Port = port;
        host = host.left(colon);
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    location->Host = Decoded(host);
    QString rest = text.mid(a.End);
    QString query;
    const qsizetype mark = rest.indexOf(QLatin1Char('?'));
    if (mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    location->Database = Decoded(rest.mid(1));
    QStringList options;
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = Decoded(pair.section(QLatin1Char('='), 0, 0));
        const QString value = Decoded(pair.section(QLatin1Char('='), 1));
        if (key == QLatin1String("host")) {
            location->Host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            location->Port = value.toInt(&ok);
            if (!ok)
                return false;
        } else if (key == QLatin1String("user")) {
            location->User = value;
        } else if (key == QLatin1String("password")) {
            location->Password = value;
        } else if (key == QLatin1String("dbname")) {
            location->Database = value;
        } else if (!key.isEmpty() && !value.contains(QLatin1Char(';'))) {
            options << key + QLatin1Char('=') + value;
        }
    }
    location->Options = options.join(QLatin1Char(';'));
    return !location->Database.isEmpty();
}

namespace {

// text with its password replaced by mask, or taken out when mask is null.
QString PasswordReplaced(const QString& text, const QString& mask) {
    const QString scheme = SchemeOf(text);
    if (scheme.isEmpty())
        return text;
    QString shown = text;
    const Authority a = AuthorityOf(text, scheme.size());
    if (a.At >= 0) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), a.Start);
        if (colon >= 0 && colon < a.At)
            shown = mask.isNull() ? text.left(colon) + text.mid(a.At)
                                  : text.left(colon + 1) + mask + text.mid(a.At);
    }
    // A password among the query's keywords.
    const qsizetype mark = shown.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return shown;
    QStringList pairs;
    for (const QString& pair : shown.mid(mark + 1).split(QLatin1Char('&'))) {
        if (pair.section(QLatin1Char('='), 0, 0) != QLatin1String("password"))
            pairs << pair;
        else if (!mask.isNull())
            pairs << QStringLiteral("password=") + mask;
    }
    return pairs.isEmpty() ? shown.left(mark) : shown.left(mark + 1) + pairs.join(QLatin1Char('&'));
}

} // namespace

QString MaskedLocation(const QString& text) {
    return PasswordReplaced(text, QStringLiteral("***"));
}

QString LocationWithoutPassword(const QString& text) {
    return PasswordReplaced(text, QString());
}
