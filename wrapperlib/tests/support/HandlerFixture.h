/*
 * Builds a PlugInHandler over a FakeFactory held in the same struct and keeps the factory's mLast
 * processor pointer. When setUp is true it runs Initialize and then SetupProcessing, and records
 * each result in a flag.
 */
#pragma once
// A handler around an in-process fake processor, initialised and set up at 48 kHz.

#include "FakeProcessor.h"
#include "ZentaraProcessor/PlugInHandler.h"

#include <memory>

namespace Zentara::WrapperLib::Testing {

struct FakeHandler {
    explicit FakeHandler(FakeConfig config = {}, bool setUp = true)
        : factory(std::move(config)), handler(std::make_unique<PlugInHandler>("Fake", 15, &factory, nullptr))
    {
        // Read only after the handler constructor has run, so it sees whatever the factory
        // recorded during that call.
        processor = factory.mLast;
        if (setUp) {
            initialised = handler->Initialize(false);
            const float rate = 48000.0f;
            // The && short-circuits, so SetupProcessing is skipped when Initialize fails. With
            // setUp false, both flags stay false.
            setUpDone = initialised && handler->SetupProcessing(&rate);
        }
    }
    // Declared before handler so it is constructed first, because the handler's initializer takes
    // its address.
    FakeFactory factory;
    std::unique_ptr<PlugInHandler> handler;
    FakeProcessor* processor = nullptr;
    bool initialised = false;
    bool setUpDone = false;
};

} // namespace Zentara::WrapperLib::Testing
