#pragma once

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace pacted::test {

// A temporary home for one test: while it lives, Paths point into a fresh
// QTemporaryDir and every SettingsStore suite starts empty, so files and
// settings written by one test never reach another.
//
//   void MyTest::init() { m_home = std::make_unique<pacted::test::TempHome>(); }
//   void MyTest::cleanup() { m_home.reset(); }
//   // or just:  pacted::test::TempHome home;  at the top of a test function
//
// On destruction the previous Paths root comes back, cached settings are
// dropped again and the folder is deleted. Homes nest (inner restores outer).
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The root folder (Paths::root()).
    QString path() const { return m_dir.path(); }
    // Shortcuts to the folders Paths gives inside this home.
    QString applicationSupport() const;
    QString caches() const;
    QString appGroupContainer() const;
    // `root/relative`, for tests that plant files.
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QString m_previousRoot;
};

} // namespace pacted::test
