// velunor-setup: the administrator's tool that prepares a new installation (database, first
// company, first administrator, config.ini) and reads or changes single settings.
#include <QCoreApplication>
#include <QTextStream>

#include "SetupCommands.h"

namespace {

const char* const helpText = R"(Usage:
  velunor-setup init --server HOST [--port N] --user USER [--password PASSWORD] --base NAME
                     --company-name NAME --company-cnpj CNPJ
                     --admin-cpf CPF --admin-name NAME --admin-password PASSWORD
                     [--webservice-host URL] [--force]
      Creates the database if it is missing and its tables, adds the company and its first
      administrator (login: the CPF as 000.000.000-00), and writes config.ini into the
      current directory. An existing config.ini is kept unless --force is given.
      --port defaults to 3366; the server is reached over TCP, so use 127.0.0.1 rather than
      localhost for a local server. --webservice-host defaults to the documents of the
      signature service velunor-assinatura on the database host,
      http://SERVER:81/LGPD/documentos/.

  velunor-setup config show [FILE] [--show-password]
      Prints every key of the settings file as section/key=value, scrambled values in clear.
      The password shows as ******** unless --show-password is given.

  velunor-setup config set [FILE] SECTION/KEY VALUE
      Writes one key in place, scrambled where the program stores it scrambled. Refuses a
      value that would not read back unchanged.

  FILE defaults to config.ini in the current directory. Put -- before a VALUE that begins
  with "-".
  Keys: configuracao/Driver, configuracao/server, configuracao/user, configuracao/password,
        configuracao/base, configuracao/port, empresa/codigo, webservice/host.

Exit status: 0 done, 1 failed, 2 wrong usage.
)";

// init takes no further positional arguments, so "init extra" returns Usage. config show and
// config set get only the words after their subcommand.
int run(const QCommandLineParser& parser, setup::Streams io) {
    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    if (command == QLatin1String("init") && arguments.size() == 1)
        return setup::runInit(parser, io);
    if (command == QLatin1String("config") && arguments.value(1) == QLatin1String("show"))
        return setup::runConfigShow(parser, arguments.mid(2), io);
    if (command == QLatin1String("config") && arguments.value(1) == QLatin1String("set"))
        return setup::runConfigSet(arguments.mid(2), io);
    // An empty or unknown command also ends here, and main then prints the help to the error
    // stream.
    return setup::Usage;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velunor-setup"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const setup::Streams io{out, err};

    QCommandLineParser parser;
    // With this mode "-server" is read the same as "--server", not as a group of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    setup::addOptions(parser);
    // An unknown option or a missing value stops the tool before any command runs.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << parser.errorText() << "\n" << helpText;
        return setup::Usage;
    }
    // --help wins over any command given with it and exits with Ok.
    if (parser.isSet(help)) {
        out << helpText;
        return setup::Ok;
    }

    const int status = run(parser, io);
    // The help is printed only for wrong usage. Failed keeps just the command's own message.
    if (status == setup::Usage)
        err << helpText;
    return status;
}
