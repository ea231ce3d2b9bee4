#pragma once

#include "model/TerminalModel.h"

namespace ct {

struct Pages;

// The window's pages as the view of the configuration model: what a read
// brought goes into their controls, what the operator edited goes into
// the model before a write.
class PagesView : public ConfigView {
public:
    explicit PagesView(Pages &pages) : pages_(pages) {}

    bool commit(Block block, int slot) override;
    void show(Block block, int slot, int applied) override;
    void beforeRead(Block block, int slot) override;
    bool writeSerialStep() override;

private:
    Pages &pages_;
};

} // namespace ct
