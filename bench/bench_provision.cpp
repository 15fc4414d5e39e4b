// provision on 1, 4 and 8 simulated units (korvel-sim programs, each on its own
// pseudo-terminal, paced at 115200 baud), settings upload with verify, no backup. Prints the
// wall time per unit count, its ratio to one unit, and the CPU time of korvel-cli (the
// provision run and every unit's run, not the simulators), in all and per unit as a share of
// one core.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Run {
    int ExitCode = -1;
    double WallSeconds = 0;
    double CpuSeconds = 0; // user + system of korvel-cli and every run it started
};

// Runs the program to its end; wait4 counts the CPU of the process and of all it waited for.
Run RunProgram(const QStringList& arguments) {
    std::vector<QByteArray> bytes;
    bytes.push_back(QByteArrayLiteral(KORVEL_CLI_PROGRAM));
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    run.WallSeconds = double(wall.nsecsElapsed()) / 1e9;
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// Simulated units, each a korvel-sim program with a serial number of its own.
class Units {
public:
    bool Start(int count, const QString& folder) {
        for (int i = 0; i < count; ++i) {
            auto sim = std::make_unique<QProcess>();
            const QString link = QStringLiteral("%1/unit%2").arg(folder).arg(i + 1);
            sim->setProgram(QStringLiteral(KORVEL_SIM_PROGRAM));
            sim->setArguments({QStringLiteral("--link"), link, QStringLiteral("--serial"),
                               QStringLiteral("24000%1").arg(i + 1, 5, 10, QLatin1Char('0'))});
            sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            sim->start();
            if (!sim->waitForStarted(10000) || !sim->waitForReadyRead(10000))
                return false;
            Ports.append(link);
            m_sims.push_back(std::move(sim));
        }
        return true;
    }
    ~Units() {
        for (auto& sim : m_sims) {
            sim->terminate();
            if (!sim->waitForFinished(3000))
                sim->kill();
        }
    }
    QStringList Ports;

private:
    std::vector<std::unique_ptr<QProcess>> m_sims;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // The runs keep their request numbers and backups in a folder of their own.
    qputenv("XDG_STATE_HOME", folder.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    const QString settings = folder.filePath(QStringLiteral("settings.txt"));
    {
        Units one;
        if (!one.Start(1, folder.path())) {
            std::printf("korvel-sim did not start\n");
            return 1;
        }
        const Run save = RunProgram(
            {QStringLiteral("--port"), one.Ports.first(), QStringLiteral("save"), settings});
        if (save.ExitCode != 0) {
            std::printf("could not save the settings file (exit %d)\n", save.ExitCode);
            return 1;
        }
    }
    std::printf("provision --settings FILE --verify --no-backup, 115200 baud paced\n");
    std::printf("%6s %10s %8s %10s %16s\n", "units", "wall s", "ratio", "CPU s", "CPU/unit % core");
    double oneUnit = 0;
    for (int count : {1, 4, 8}) {
        Units units;
        if (!units.Start(count, folder.path())) {
            std::printf("korvel-sim did not start\n");
            return 1;
        }
        const Run run = RunProgram(
            {QStringLiteral("provision"), QStringLiteral("--ports"),
             units.Ports.join(QLatin1Char(',')), QStringLiteral("--settings"), settings,
             QStringLiteral("--verify"), QStringLiteral("--no-backup"), QStringLiteral("--json")});
        if (run.ExitCode != 0) {
            std::printf("%6d failed (exit %d)\n", count, run.ExitCode);
            return 1;
        }
        if (count == 1)
            oneUnit = run.WallSeconds;
        std::printf("%6d %10.2f %8.3f %10.2f %16.1f\n", count, run.WallSeconds,
                    run.WallSeconds / oneUnit, run.CpuSeconds,
                    100.0 * run.CpuSeconds / run.WallSeconds / count);
        std::fflush(stdout);
    }
    return 0;
}
