// Listeners and notifiers: delivery, and leaving in either order of destruction.

#include "Params/IParamListener.h"
#include "Params/ParameterNotifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Zentara::WrapperLib;

namespace {

// One recorded notification, with the value reduced to a float through GetFloat.
struct Change {
    ParamId id;
    float value;
    std::int32_t source;
};

// Records notifications in arrival order and then runs onChange, which lets a test act from inside
// the notifier's delivery.
class RecordingListener : public IParamListener {
public:
    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t source) override
    {
        changes.push_back({id, value.GetFloat(), source});
        if (onChange)
            onChange();
    }
    std::vector<Change> changes;
    std::function<void()> onChange;
};

} // namespace

TEST(IParamListener, ReceivesChangesOfItsIds)
{
    ParameterNotifier notifier;
    RecordingListener listener;
    notifier.AddListener(5, &listener);
    // The second call for the same id and listener must not add a second entry. Only one change
    // for id 5 is recorded below, and the registrations count the two ids, not the three calls.
    notifier.AddListener(5, &listener); // registered once
    notifier.AddListener(0x80000003u, &listener);
    notifier.NotifyListeners(5, ParamValue(0.25f), 13);
    // Id 6 has no listener, so this notification records nothing.
    notifier.NotifyListeners(6, ParamValue(0.5f), 1);
    notifier.NotifyListeners(0x80000003u, ParamValue(1.0f), 2);
    ASSERT_EQ(listener.changes.size(), 2u);
    EXPECT_EQ(listener.changes[0].id, 5u);
    EXPECT_EQ(listener.changes[0].value, 0.25f);
    EXPECT_EQ(listener.changes[0].source, 13);
    EXPECT_EQ(listener.changes[1].id, 0x80000003u);
    EXPECT_EQ(listener.GetRegistrations().size(), 2u);
}

TEST(IParamListener, DestroyedListenerLeavesEveryNotifier)
{
    ParameterNotifier a;
    ParameterNotifier b;
    auto listener = std::make_unique<RecordingListener>();
    a.AddListener(1, listener.get());
    a.AddListener(2, listener.get());
    b.AddListener(3, listener.get());
    // Destroying the listener must remove every registration it made, in both notifiers, without
    // any RemoveListener call.
    listener.reset();
    EXPECT_EQ(a.GetListenerCount(1), 0u);
    EXPECT_EQ(a.GetListenerCount(2), 0u);
    EXPECT_EQ(b.GetListenerCount(3), 0u);
    a.NotifyListeners(1, ParamValue(0.5f), 0); // no call into the destroyed listener
}

TEST(IParamListener, NotifierDestroyedFirst)
{
    RecordingListener listener;
    {
        ParameterNotifier notifier;
        notifier.AddListener(1, &listener);
    }
    // A notifier destroyed first must clear its entries from the listener's registrations, so the
    // listener has nothing left to leave when it goes out of scope.
    EXPECT_TRUE(listener.GetRegistrations().empty());
}

TEST(IParamListener, ListenerLeavingDuringNotification)
{
    ParameterNotifier notifier;
    RecordingListener first;
    auto second = std::make_unique<RecordingListener>();
    // First's callback destroys second while the notifier is still delivering id 4, so delivery
    // must not then reach second.
    first.onChange = [&] { second.reset(); };
    notifier.AddListener(4, &first);
    notifier.AddListener(4, second.get());
    notifier.NotifyListeners(4, ParamValue(0.5f), 0);
    EXPECT_EQ(first.changes.size(), 1u);
    // Second's destruction during delivery removed its registration, leaving only first.
    EXPECT_EQ(notifier.GetListenerCount(4), 1u);
}

TEST(IParamListener, RemoveListener)
{
    ParameterNotifier notifier;
    RecordingListener listener;
    notifier.AddListener(9, &listener);
    notifier.RemoveListener(9, &listener);
    notifier.NotifyListeners(9, ParamValue(0.5f), 0);
    EXPECT_TRUE(listener.changes.empty());
    // RemoveListener updates both sides: the notifier stops delivering and the listener's
    // registrations are emptied.
    EXPECT_TRUE(listener.GetRegistrations().empty());
}
