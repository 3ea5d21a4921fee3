#pragma once

#include "link/LiaisonCVD.h"
#include "link/Protocol.h"
#include "tests/harness/FakeMSComm.h"
#include "tests/harness/FakeMainWindow.h"
#include "tests/harness/FakeWindowEvents.h"
#include "tests/harness/VirtualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The link on a fake control, a fake window and a virtual clock.
class LinkTest : public ::testing::Test {
protected:
    void answer(Responder responder)
    {
        comm = std::make_unique<FakeMSComm>(clock, std::move(responder));
        window = std::make_unique<FakeMainWindow>(*comm);
        liaison = std::make_unique<LiaisonCVD>(*window, clock, events);
        liaison->NumPort = 1;
    }

    VirtualClock clock;
    FakeWindowEvents events{clock};
    std::unique_ptr<FakeMSComm> comm;
    std::unique_ptr<FakeMainWindow> window;
    std::unique_ptr<LiaisonCVD> liaison;
};

// One reply wait that found nothing: one tick more than a second.
const Duration NoReplyWait = 1s + Duration{1};
