#pragma once
// The runs of korvel-cli that list and provision start, one process per unit: each has its own
// session, link, exchange and request numbers, and the nested waits of one unit never hold up
// another's. This process only starts them, reads what they tell and gathers their objects.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QProcess;
class QTimer;

struct UnitRun {
    QString Port;
    QStringList Arguments; // korvel-cli's arguments for this unit
    bool Started = false;
    bool Ended = false;
    int ExitCode = -1;  // -1: did not end normally (killed, crashed) or never started
    QJsonObject Result; // the run's --json object; empty when none came
    QString Step;       // the step it is at ("@step"), for the progress line
    int Done = 0;       // ... and its counts ("@progress")
    int Total = 0;
    QStringList Messages; // what else it said on its standard error
    qint64 ElapsedMs = 0;
    bool TimedOut = false; // stopped for taking longer than the bound of one run
};

class UnitRuns : public QObject {
    Q_OBJECT
public:
    // jobs: how many run at once (0: all).
    UnitRuns(const QString& program, const QProcessEnvironment& environment, int jobs);
    ~UnitRuns() override;

    void Add(const QString& port, const QStringList& arguments);
    // The longest one run may take (0: no bound): past it the run is asked to stop (SIGTERM)
    // and, should it still go on after StopGraceMs, ended.
    int RunLimitMs = 0;
    static constexpr int StopGraceMs = 15000;
    std::vector<UnitRun>& Runs() { return m_runs; }

    // Runs them all and returns once every started run has ended. changed(i) after run i
    // started, told a step or its progress, or ended.
    void RunAll(const std::function<void(int)>& changed);
    // Each running run is asked to stop at its next safe point (SIGTERM); none starts any more.
    void Stop();
    bool Stopped() const { return m_stopped; }

private:
    void StartNext();
    void OnErrorOutput(int index);
    void OnEnded(int index);
    // The run's bound passed: asked to stop first, ended at the second time.
    void OnLimit(int index);

    QString m_program;
    QProcessEnvironment m_environment;
    int m_jobs;
    std::vector<UnitRun> m_runs;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::vector<QByteArray> m_pendingErr;
    std::vector<QElapsedTimer> m_clocks;
    std::vector<std::unique_ptr<QTimer>> m_limits;
    std::function<void(int)> m_changed;
    int m_next = 0;
    int m_running = 0;
    bool m_stopped = false;
    std::function<void()> m_allEnded;
};
