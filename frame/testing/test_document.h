// What a test surface was told of its document: finished or aborted, as the concrete surfaces are.
#pragma once

class TestDocument {
public:
    void finish() { finished_ = true; }
    void abort() { aborted_ = true; }
    bool finished() const { return finished_; }
    bool aborted() const { return aborted_; }

private:
    bool finished_ = false, aborted_ = false;
};
