// Listener tables per slot: live and pending registrations, notification from a copy,
// and the cleared notifier of a terminated plug-in object.

#include "Params/BaseParameter.h"
#include "Params/ParameterNotifier.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Zentara::WrapperLib {
namespace {

using Testing::LogCapture;

// Records each notification as id, value and origin, with -1 standing in for any value that is not
// a float. onCall lets a test run code from inside the callback, such as removing the listener
// during the call.
struct Listener : IParamListener {
    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t origin) override
    {
        calls.push_back({id, value.IsFloat() ? value.GetFloat() : -1.0f, origin});
        if (onCall)
            onCall();
    }
    struct Call {
        ParamId id;
        float value;
        std::int32_t origin;
    };
    std::vector<Call> calls;
    std::function<void()> onCall;
};

// True when any captured line contains text, whatever its level; the name only reflects how the
// tests use it.
bool HasWarning(LogCapture& capture, const std::string& text)
{
    for (const std::string& line : capture.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// An internal ID with an offset of 1000000 + 3. The test below expects CommitPendingListeners(1),
// and not (0), to act on it, so the 1000000 offset places it in slot 1.
constexpr ParamId kSlot1Internal = kInternalParamFlag + 1000000u + 3u;

// A registration with the third argument true is held as pending. It gets no notifications until
// CommitPendingListeners is called for its slot, and then it counts as a live listener.
TEST(ParameterNotifierTest, PendingRegistrationsWaitForTheirSlotsCommit)
{
    ParameterNotifier notifier;
    Listener live;
    Listener pending;
    notifier.AddListener(kSlot1Internal, &live);
    notifier.AddListener(kSlot1Internal, &pending, true);
    notifier.NotifyListeners(kSlot1Internal, ParamValue(0.5f), 13);
    EXPECT_EQ(live.calls.size(), 1u);
    EXPECT_TRUE(pending.calls.empty());
    EXPECT_EQ(notifier.GetPendingListenerCount(kSlot1Internal), 1u);

    notifier.CommitPendingListeners(0);   // another slot: nothing moves
    EXPECT_EQ(notifier.GetPendingListenerCount(kSlot1Internal), 1u);
    // Committing slot 1 moves the pending listener into the live table. After that, both listeners
    // are counted and the next notification reaches both.
    notifier.CommitPendingListeners(1);
    EXPECT_EQ(notifier.GetPendingListenerCount(kSlot1Internal), 0u);
    EXPECT_EQ(notifier.GetListenerCount(kSlot1Internal), 2u);
    notifier.NotifyListeners(kSlot1Internal, ParamValue(0.25f), 2);
    ASSERT_EQ(pending.calls.size(), 1u);
    EXPECT_EQ(pending.calls[0].id, kSlot1Internal);
    // The origin passed to NotifyListeners reaches the listener unchanged.
    EXPECT_EQ(pending.calls[0].origin, 2);
}

TEST(ParameterNotifierTest, ListenerLeavingItselfDuringANotification)
{
    ParameterNotifier notifier;
    Listener self;
    Listener other;
    // The callback removes the listener that is being notified, while the notifier is still
    // walking its list for ID 4.
    self.onCall = [&] { notifier.RemoveListener(4, &self); };
    notifier.AddListener(4, &self);
    notifier.AddListener(4, &other);
    notifier.NotifyListeners(4, ParamValue(0.5f), 0);
    EXPECT_EQ(self.calls.size(), 1u);
    EXPECT_EQ(other.calls.size(), 1u);   // the ongoing notification goes on
    // The removal takes effect for later calls: one listener stays, and the removed one no longer
    // lists any registrations.
    EXPECT_EQ(notifier.GetListenerCount(4), 1u);
    EXPECT_TRUE(self.GetRegistrations().empty());
}

TEST(ParameterNotifierTest, UnknownRemovalWarnsUntilCleared)
{
    LogCapture capture;
    ParameterNotifier notifier;
    Listener listener;
    // A removal with no matching registration logs a warning naming the parameter ID.
    notifier.RemoveListener(12, &listener);
    EXPECT_TRUE(HasWarning(capture, "Param 12:could not find listener to remove "));

    capture.Clear();
    auto registered = std::make_unique<Listener>();
    // One live and one pending registration. Clear is expected to drop both and to empty the
    // listener's own registration list.
    notifier.AddListener(5, registered.get());
    notifier.AddListener(kSlot1Internal, registered.get(), true);
    notifier.Clear();
    EXPECT_TRUE(registered->GetRegistrations().empty());
    EXPECT_EQ(notifier.GetListenerCount(5), 0u);
    EXPECT_EQ(notifier.GetPendingListenerCount(kSlot1Internal), 0u);
    // After Clear, these removals for the cleared and unknown IDs are expected to log nothing.
    // Neither does destroying the listener.
    notifier.RemoveListener(5, registered.get());
    notifier.RemoveListener(12, &listener);
    registered.reset();
    EXPECT_FALSE(HasWarning(capture, "could not find listener"));
}

TEST(ParameterNotifierTest, ListenerRegisteredAfterClearLeavesOnDestruction)
{
    // Clear is called first, so the test shows that the notifier still accepts and tracks new
    // registrations after being cleared.
    ParameterNotifier notifier;
    notifier.Clear();
    auto listener = std::make_unique<Listener>();
    notifier.AddListener(9, listener.get());
    // Destroying the listener is expected to remove its registration, which leaves the count at 0.
    listener.reset();
    EXPECT_EQ(notifier.GetListenerCount(9), 0u);
    notifier.NotifyListeners(9, ParamValue(1.0f), 0);   // no call into a destroyed listener
}

// One store scenario: the float stored, the notify mode, the changed flag set beforehand, and the
// number of notifications expected.
struct StoreCase {
    const char* name;
    float stored;
    NotifyMode mode;
    bool changedBefore;
    int expectedCalls;
};

TEST(ParameterNotifierTest, StoredValuesReachTheListenersByMode)
{
    // The stored value is compared with the initial 0.5f. With kWhenChanged, an equal float
    // notifies only if the changed flag was already set. kAlways notifies even for an equal value,
    // and kSilent never notifies.
    const StoreCase cases[] = {
        {"equal float, when changed, flag clear", 0.5f, NotifyMode::kWhenChanged, false, 0},
        {"equal float, always", 0.5f, NotifyMode::kAlways, false, 1},
        {"new float, when changed", 0.75f, NotifyMode::kWhenChanged, false, 1},
        {"equal float, when changed, flag set", 0.5f, NotifyMode::kWhenChanged, true, 1},
        {"new float, silent", 0.75f, NotifyMode::kSilent, false, 0},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterNotifier notifier;
        InternalParam param(kInternalParamFlag + 2, "P", false, nullptr, "", 0.0f, &notifier);
        param.InitValue(ParamValue(0.5f));
        // Sets the changed flag before the store, so each case starts from a known flag state.
        param.SetChanged(c.changedBefore);
        Listener listener;
        notifier.AddListener(param.GetId(), &listener);
        // Origin 5 is passed through to the notification.
        param.StoreValue(ParamValue(c.stored), 5, c.mode);
        EXPECT_EQ(static_cast<int>(listener.calls.size()), c.expectedCalls);
        EXPECT_EQ(param.GetValue().GetFloat(), c.stored);
        // Notifying clears the flag; a silent store keeps what it found.
        EXPECT_EQ(param.IsChanged(), c.expectedCalls == 0 && (c.changedBefore || c.stored != 0.5f));
    }
    // A data value always counts as a change.
    ParameterNotifier notifier;
    InternalParam data(kInternalParamFlag + 3, "D", false, nullptr, "", 0.0f, &notifier);
    const char bytes[] = "abc";
    data.InitValue(ParamValue(bytes, 3));
    Listener listener;
    notifier.AddListener(data.GetId(), &listener);
    // The same three bytes are stored again, and one notification is still expected.
    data.StoreValue(ParamValue(bytes, 3), 5, NotifyMode::kWhenChanged);
    EXPECT_EQ(listener.calls.size(), 1u);
}

} // namespace
} // namespace Zentara::WrapperLib
