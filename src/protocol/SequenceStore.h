#pragma once
// The next request number, kept between runs so that a new run does not repeat the frames of
// the last one: a device that drops a frame whose number it has just seen would ignore them.

#include <QString>
#include <QtGlobal>

class SequenceStore {
public:
    // The record in the user's state folder (see DefaultPath).
    SequenceStore();
    explicit SequenceStore(const QString& recordPath);

    // $XDG_STATE_HOME/korvel-service/sequence, or ~/.local/state/korvel-service/sequence when
    // the variable is unset, empty or not an absolute path.
    static QString DefaultPath();
    QString Path() const { return m_path; }

    // The stored number; a random nonzero start when the record is missing or unusable.
    quint16 LoadNext() const;
    // Replaces the record atomically (folder created, file readable by the owner only).
    // False when it cannot be written; the old record, if any, is then left as it was.
    bool Save(quint16 next) const;

    // Save for runs that may end at the same time (one per unit): under a lock on the record,
    // the number that went furthest from start, the one every such run loaded, is kept, so
    // no later run repeats any of their numbers. Alone it saves next, as Save does.
    bool SaveFurthest(quint16 start, quint16 next) const;

    // A random start, never 0.
    static quint16 RandomStart();

private:
    QString m_path;
};
