// SPDX-License-Identifier: MIT
// The "Update Channels" screen: shows one update run's status text and
// progress bar as the run reports them, and offers Cancel while it
// runs and Done once it has finished.
#pragma once

#include "platform/PowerRequirement.h"
#include "screens/shared/ProgressScreen.h"
#include "settings/WaitCursor.h"
#include "update/UpdateRun.h"

#include <memory>
#include <optional>
#include <vector>

struct Channel;

namespace ui {
class TextLabel;
}

class Session;

class CUpdateFeedDlg final : public ProgressScreen, private JobListener<UpdateRun> {
    Q_OBJECT
public:
    explicit CUpdateFeedDlg(Session& session, QWidget* parent = nullptr);
    ~CUpdateFeedDlg() override;

    /// The channels to update, in order; they must outlive the screen's run.
    void SetChannels(std::vector<Channel*> channels);
    /// Set when every channel is updated; it only changes the closing text.
    void SetAllChannels(bool all) { m_allChannels = all; }
    /// Quiet: the update the window starts by itself. No box when the
    /// network cannot be reached or is lost, and the screen closes itself
    /// at the end instead of waiting for Done.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    /// The screen for the update-all command: every channel of the model.
    static std::unique_ptr<CUpdateFeedDlg> ForAllChannels(Session& session);

    const UpdateRun& Update() const { return m_run; }
    bool HoldsDisplay() const { return m_power.IsHeld(); }

protected:
    bool OnInitDialog() override;
    void OnSize(int width, int height) override;
    void Stop() override;
    void NetworkLost(bool) override;
    bool HasEnded() const override { return m_run.IsFinished(); }

private:
    void OnJobProgress(UpdateRun& run, const JobProgress& progress) override;
    void OnJobFinished(UpdateRun& run) override;
    void ShowFinished();
    void ShowProgress();
    /// The status text, with every failed channel once the run has ended.
    QString StatusShown() const;

    std::vector<Channel*> m_channels;
    bool m_allChannels = false;
    bool m_quiet = false;
    UpdateRun m_run;
    platform::PowerRequirement m_power;
    // Held from a stop until the run has ended.
    std::optional<WaitCursor> m_waitCursor;
};
