/*
 * Keeps a file-wide pointer to the newest holder constructed, which instance() returns until that
 * same holder is destroyed; destroying an older one leaves it.
 */
#include "reading/driver_holder.h"

namespace {
TFormCKOMR *g_holder = nullptr;
}

TFormCKOMR::TFormCKOMR(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("FormCKOMR"));
    g_holder = this;
}

TFormCKOMR::~TFormCKOMR() {
    if (g_holder == this)
        g_holder = nullptr;
}

TFormCKOMR *TFormCKOMR::instance() { return g_holder; }

bool TFormCKOMR::kvp12Bound() const { return false; }

void TFormCKOMR::releaseKvp12() {}

void TFormCKOMR::releaseScanusb() {}
