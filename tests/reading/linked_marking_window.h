#pragma once

#include "marking_fixture.h"

#include "data/sql.h"
#include "reading/marking_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"

#include <memory>
#include <string>

namespace marking_fixture {

// The marking window reading from the simulated reader through the link library: the marking
// exam of World, the reader type set to the link at the fastest speed, format "mark" with its
// exam number and subject fields. The window is made once the reader setting is in place.
struct LinkedWindow {
    LinkedWindow() {
        world.home.writeFile(QStringLiteral("formatfile/mark.txt"), "\"B/\"\n\"K 1 03 05 A/\"\n");
        sql::exec(world.sysdb(),
                  QStringLiteral("update OMRLX set omrlx = 'scanlink.dll', omrID = 2, speed = 1"));
        window = std::make_unique<TFormyj>();
    }

    World world;
    ScriptedPrompt prompt;
    SimulatedReaderLink link;
    omrsim::Simulator *reader = &link.reader();
    std::unique_ptr<TFormyj> window;
};

// A paper-A card of subject 1 for the reader's deck, padded to the reader's record length.
inline std::string deckCard(const QString &kh) {
    return card(u'A', kh, u'1', QStringLiteral("012"), u'.', QStringLiteral("ABCDHABCDK"))
        .leftJustified(254, QLatin1Char(' '))
        .toStdString();
}

} // namespace marking_fixture
