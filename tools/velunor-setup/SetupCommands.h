#pragma once

#include <QCommandLineParser>
#include <QTextStream>

namespace setup {

// Exit statuses of the tool.
enum Status { Ok = 0, Failed = 1, Usage = 2 };

struct Streams {
    QTextStream& out;
    QTextStream& err;
};

// The options of every command, so that one parser reads the whole command line.
void addOptions(QCommandLineParser& parser);

int runInit(const QCommandLineParser& parser, Streams io);
// arguments: what follows "config show" or "config set".
int runConfigShow(const QCommandLineParser& parser, const QStringList& arguments, Streams io);
int runConfigSet(const QStringList& arguments, Streams io);

}  // namespace setup
