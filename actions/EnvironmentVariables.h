#pragma once

#include <QList>
#include <QString>

// Where an environment variable is set.
//  System:   a KEY=VALUE file in the system's environment.d folder, path from
//            "Actions"/"SystemEnvironmentFile" (the sessions started after
//            the change see it);
//  User:     the user's environment.d file;
//  Process:  the environment of this process;
//  Volatile: a file in the runtime folder (gone at log-out).
enum class EnvScope { System = 0, User = 1, Process = 2, Volatile = 3 };

QString envScopeText(EnvScope scope);  // "system", "user", "process", "volatile"

// The file behind a file-backed scope; empty for Process.
QString environmentFilePath(EnvScope scope);

// Sets name = value in the scope. Each variable is one line, replaced in
// place; the file is replaced atomically. Line breaks and NUL never reach
// the file: removed from the name, blanks in the value. A name that is
// empty or holds "=" is refused. Failures are reported
// ("Can't SetEnvVariable ...") and give false.
bool setEnvVariable(const QString& name, const QString& value, EnvScope scope);

// Several variables with one replacement of the file (in order; a later
// value of the same name wins). A refused name is reported and skipped.
struct EnvVariable {
    QString name;
    QString value;
};
bool setEnvVariables(const QList<EnvVariable>& variables, EnvScope scope);

// The value of name in a KEY=VALUE file's text; empty when it is missing.
QString environmentFileValue(const QString& fileText, const QString& name);
