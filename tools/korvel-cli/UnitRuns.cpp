/*
 * Runs the tool once per added unit, each in a child process, with at most the given number at a
 * time, inside an event loop that RunAll spins until none is running. Each child's standard error
 * is read as lines: @step and @progress lines update the run's state, and other lines are kept as
 * its messages. When a child ends, the last line of its standard output becomes its result object.
 * Each change is passed to the callback as the run's index, and a run over its time limit is
 * terminated, then killed.
 */
#include "UnitRuns.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

UnitRuns::UnitRuns(const QString& program, const QProcessEnvironment& environment, int jobs)
    : m_program(program), m_environment(environment), m_jobs(jobs) {}

// Each child still running is killed and given up to two seconds to end.
UnitRuns::~UnitRuns() {
    for (auto& process : m_processes) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

void UnitRuns::Add(const QString& port, const QStringList& arguments) {
    UnitRun run;
    run.Port = port;
    run.Arguments = arguments;
    m_runs.push_back(run);
}

void UnitRuns::RunAll(const std::function<void(int)>& changed) {
    m_changed = changed;
    m_processes.resize(m_runs.size());
    m_pendingErr.resize(m_runs.size());
    m_clocks.resize(m_runs.size());
    m_limits.resize(m_runs.size());
    QEventLoop loop;
    m_allEnded = [&loop] { loop.quit(); };
    StartNext();
    // With nothing started, no end would ever quit the loop.
    if (m_running > 0)
        loop.exec();
    m_allEnded = nullptr;
}

void UnitRuns::StartNext() {
    // Jobs of 0 with five runs gives a limit of 5, all at once; jobs of 2 starts two here, and
    // each end in OnEnded starts the next.
    const int limit = m_jobs > 0 ? m_jobs : int(m_runs.size());
    while (!m_stopped && m_running < limit && m_next < int(m_runs.size())) {
        const int index = m_next++;
        auto process = std::make_unique<QProcess>();
        QProcess* p = process.get();
        p->setProgram(m_program);
        p->setArguments(m_runs[size_t(index)].Arguments);
        p->setProcessEnvironment(m_environment);
#ifdef Q_OS_LINUX
        // A parent killed outright (SIGKILL) cannot stop its runs: each one is told by the
        // system instead and stops as on SIGTERM, rather than go on with a unit alone.
        const pid_t parent = ::getpid();
        // Runs in the child before the program starts. A parent already gone before prctl is
        // caught by the changed parent id, and the child leaves with 128 + SIGTERM.
        p->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Gone already before the request was made: nobody would tell.
            if (::getppid() != parent)
                ::_exit(143);
        });
#endif
        connect(p, &QProcess::readyReadStandardError, this,
                [this, index] { OnErrorOutput(index); });
        connect(p, &QProcess::finished, this, [this, index] { OnEnded(index); });
        // A process that never started gives no finished signal, so its end is taken here.
        connect(p, &QProcess::errorOccurred, this, [this, index](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                OnEnded(index);
        });
        m_clocks[size_t(index)].start();
        if (RunLimitMs > 0) {
            // One unit on a bad cable never holds the whole run.
            auto limit = std::make_unique<QTimer>();
            limit->setSingleShot(true);
            connect(limit.get(), &QTimer::timeout, this, [this, index] { OnLimit(index); });
            limit->start(RunLimitMs);
            m_limits[size_t(index)] = std::move(limit);
        }
        // Stored and counted before start(), so that handlers reached from it find the process and
        // a running run.
        m_processes[size_t(index)] = std::move(process);
        m_runs[size_t(index)].Started = true;
        ++m_running;
        p->start();
        if (m_changed)
            m_changed(index);
    }
}

void UnitRuns::OnErrorOutput(int index) {
    QProcess* p = m_processes[size_t(index)].get();
    QByteArray& pending = m_pendingErr[size_t(index)];
    pending += p->readAllStandardError();
    UnitRun& run = m_runs[size_t(index)];
    bool told = false;
    qsizetype end = 0;
    // A line cut between two reads stays pending until its newline comes. "@progress 300 524" sets
    // Done to 300 and Total to 524, and a new step zeroes both.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        if (line.startsWith(QLatin1String("@step "))) {
            run.Step = line.mid(6).trimmed();
            run.Done = run.Total = 0;
            told = true;
        } else if (line.startsWith(QLatin1String("@progress "))) {
            const QStringList counts = line.mid(10).split(QLatin1Char(' '));
            run.Done = counts.value(0).toInt();
            run.Total = counts.value(1).toInt();
            told = true;
        } else if (!line.trimmed().isEmpty()) {
            run.Messages.append(line);
        }
    }
    if (told && m_changed)
        m_changed(index);
}

void UnitRuns::OnEnded(int index) {
    UnitRun& run = m_runs[size_t(index)];
    if (run.Ended)
        return;
    if (m_limits[size_t(index)])
        m_limits[size_t(index)]->stop();
    QProcess* p = m_processes[size_t(index)].get();
    OnErrorOutput(index);
    run.Ended = true;
    run.ElapsedMs = m_clocks[size_t(index)].elapsed();
    // A crash or a failed start gives -1, kept apart from any code the child returned.
    run.ExitCode = p->exitStatus() == QProcess::NormalExit && p->error() != QProcess::FailedToStart
                       ? p->exitCode()
                       : -1;
    // The last line of its standard output is its object.
    const QList<QByteArray> lines = p->readAllStandardOutput().trimmed().split('\n');
    const QJsonDocument document = QJsonDocument::fromJson(lines.value(lines.size() - 1));
    // Output without an object on its last line leaves Result untouched.
    if (document.isObject())
        run.Result = document.object();
    --m_running;
    if (m_changed)
        m_changed(index);
    // The freed slot is refilled first, so the loop ends only when nothing runs and nothing more
    // could start.
    StartNext();
    if (m_running == 0 && m_allEnded)
        m_allEnded();
}

void UnitRuns::OnLimit(int index) {
    UnitRun& run = m_runs[size_t(index)];
    QProcess* p = m_processes[size_t(index)].get();
    if (run.Ended || !p || p->state() == QProcess::NotRunning)
        return;
    // The first timeout asks the child to stop and rearms the same timer for the grace period; a
    // second timeout kills it, and its end still comes through OnEnded.
    if (!run.TimedOut) {
        run.TimedOut = true;
        p->terminate();
        m_limits[size_t(index)]->start(StopGraceMs);
    } else {
        p->kill();
    }
}

void UnitRuns::Stop() {
    // No further run starts; those running end through OnEnded, and the loop quits after the last
    // one.
    m_stopped = true;
    for (auto& process : m_processes) {
        if (process && process->state() != QProcess::NotRunning)
            process->terminate();
    }
}
