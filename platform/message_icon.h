#pragma once

// The icon of a message box. One type for the whole program: logic picks the icon of what it reports
// (reading runs, marking intake), and windows pass it on unchanged to the prompt seam.
enum class MessageIcon { None, Information, Warning, Error, Question };
