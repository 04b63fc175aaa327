#pragma once
// The studio's temporary folder (the live preview's saver): removed when the
// studio ends in order, when it calls exit() (the X connection lost at the
// end of a session), and, for a studio killed outright, by the next studio
// to start. A folder is known to be in use by the lock its studio holds.
#include <QString>

namespace gb {

class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder &) = delete;
    TScratchFolder &operator=(const TScratchFolder &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    QString filePath(const QString &name) const;
    void remove();

    // Removes the folders of studios that ended without removing theirs:
    // this user's, named as this program's, with a lock nobody holds.
    static void RemoveLeftOvers();

private:
    QString path_;
    int lock_ = -1;
};

} // namespace gb
