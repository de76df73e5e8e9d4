// The three row recorders, each plug-in through the host: warm-up, one row per step, the room
// flag, the clear command, the row limit, and a table the host cannot grow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/integration/models/ModelBlock.h"

namespace {

using host::Host;

struct RecorderCase {
    const char* plugin;
    int hasRoomOffset;
    int rowCountOffset;
    bool limited;  // RowLimit and Full in place of the fixed limit of 100
};

void PrintTo(const RecorderCase& c, std::ostream* os) {
    *os << c.plugin;
}

const RecorderCase Recorders[] = {
    {"recorderb", 23, 24, false},     {"recordera", 23, 24, false},     {"flagrecorderb", 31, 27, false},
    {"flagrecordera", 31, 27, false}, {"limitrecordera", 23, 24, true},
};

// A table of n recorded rows [r, 10 r].
Matrix Recorded(int32_t n) {
    Matrix m = Shape(n, 2);
    for (int32_t r = 0; r < n; ++r) {
        const auto row = static_cast<std::size_t>(r);
        m.cells[2 * row] = r;
        m.cells[2 * row + 1] = 10.0 * r;
    }
    return m;
}

class RecorderTest : public ModelTest, public ::testing::WithParamInterface<RecorderCase> {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        rec_.emplace(GetParam().plugin);
        if (GetParam().limited) rec_->Set("RowLimit", 100);
    }
    ModelBlock& Rec() { return *rec_; }
    // Appends a row: from a table of n rows with the warm-up done.
    void StartRecording(int32_t n) {
        Rec().SetMatrix("X", Recorded(n));
        Rec().Set("WarmUp", 2);
    }

    std::optional<ModelBlock> rec_;
};

TEST_P(RecorderTest, VariablesLieWhereTheModelExpectsThem) {
    EXPECT_EQ(Rec().Offset("HasRoom"), GetParam().hasRoomOffset);
    EXPECT_EQ(Rec().Offset("RowCount"), GetParam().rowCountOffset);
    EXPECT_EQ(Rec().Offset("X"), 11);
    EXPECT_EQ(Rec().Offset("WarmUp"), 19);
    if (GetParam().limited) {
        EXPECT_EQ(Rec().Offset("RowLimit"), 28);
    }
}

TEST_P(RecorderTest, TwoWarmUpStepsThenOneRowPerStep) {
    struct Expected {
        double input;
        Matrix x;
        int warmUp;
        int rowCount;
    };
    const Expected steps[] = {
        {1.5, Shape(0, 2), 1, 0},
        {2.5, Shape(0, 2), 2, 0},
        {3.5, Rows({{0, 3.5}}), 2, 0},
        {-4.0, Rows({{0, 3.5}, {1, -4.0}}), 2, 1},
    };
    Rec().Set("HasRoom", 0);
    for (const Expected& e : steps) {
        Rec().Set("Input", e.input);
        EXPECT_EQ(Rec().Step(), BLOCK_RESULT_NONE);
        EXPECT_EQ(Rec().GetMatrix("X"), e.x) << "input " << e.input;
        EXPECT_EQ(Rec().Get("WarmUp"), e.warmUp) << "input " << e.input;
        EXPECT_EQ(Rec().Get("RowCount"), e.rowCount) << "input " << e.input;
        EXPECT_EQ(Rec().Get("HasRoom"), 1) << "input " << e.input;
    }
    EXPECT_TRUE(Host::Instance().RefusedIndexes().empty());
}

TEST_P(RecorderTest, WarmUpCounterDecidesWhenRecordingStarts) {
    const struct {
        int warmUp;
        int stepsWithoutRow;
    } cases[] = {{-1, 3}, {0, 2}, {1, 1}, {2, 0}, {7, 0}};
    for (const auto& c : cases) {
        ModelBlock rec(GetParam().plugin, "warmup" + std::to_string(c.warmUp));
        if (GetParam().limited) rec.Set("RowLimit", 100);
        rec.Set("WarmUp", c.warmUp);
        for (int i = 0; i < c.stepsWithoutRow; ++i) {
            rec.Step();
            EXPECT_EQ(rec.GetMatrix("X"), Shape(0, 2)) << "WarmUp " << c.warmUp;
        }
        rec.Set("Input", 9);
        rec.Step();
        EXPECT_EQ(rec.GetMatrix("X"), Rows({{0, 9}})) << "WarmUp " << c.warmUp;
    }
}

TEST_P(RecorderTest, ClearWhileRecordingEmptiesAfterTheAppendAndWarmsUpAgain) {
    StartRecording(3);
    Rec().Set("Clear", 1);
    Rec().Set("Input", 5);
    Rec().Step();
    EXPECT_EQ(Rec().Get("RowCount"), 3);
    EXPECT_EQ(Rec().Get("HasRoom"), 1);
    EXPECT_EQ(Rec().GetMatrix("X"), Shape(0, 2));
    EXPECT_EQ(Rec().Get("Clear"), 0);
    EXPECT_EQ(Rec().Get("WarmUp"), 0);

    Rec().Step();
    Rec().Step();
    EXPECT_EQ(Rec().GetMatrix("X"), Shape(0, 2));
    Rec().Set("Input", 6);
    Rec().Step();
    EXPECT_EQ(Rec().GetMatrix("X"), Rows({{0, 6}}));
}

TEST_P(RecorderTest, ClearDuringWarmUpWaitsForTheFirstRecordingStep) {
    Rec().Set("Clear", 1);
    Rec().Step();
    Rec().Step();
    EXPECT_EQ(Rec().Get("Clear"), 1);
    Rec().Set("Input", 4);
    Rec().Step();
    EXPECT_EQ(Rec().Get("RowCount"), 0);
    EXPECT_EQ(Rec().GetMatrix("X"), Shape(0, 2));
    EXPECT_EQ(Rec().Get("Clear"), 0);
    EXPECT_EQ(Rec().Get("WarmUp"), 0);
}

TEST_P(RecorderTest, RoomFlagDropsAtOneHundredRowsButRecordingGoesOn) {
    StartRecording(99);
    const struct {
        int rowCount;
        int hasRoom;
        int full;
    } steps[] = {{99, 1, 0}, {100, 0, 1}, {101, 0, 1}};
    for (const auto& s : steps) {
        Rec().Set("Input", -s.rowCount);
        Rec().Step();
        EXPECT_EQ(Rec().Get("RowCount"), s.rowCount);
        EXPECT_EQ(Rec().Get("HasRoom"), s.hasRoom) << "from " << s.rowCount << " rows";
        if (GetParam().limited) {
            EXPECT_EQ(Rec().Get("Full"), s.full) << "from " << s.rowCount << " rows";
        }
        const std::optional<Matrix> x = Rec().GetMatrix("X");
        ASSERT_TRUE(x.has_value());
        ASSERT_EQ(x->rows, s.rowCount + 1);
        EXPECT_EQ(x->cells[static_cast<std::size_t>(2 * s.rowCount)], s.rowCount);
        EXPECT_EQ(x->cells[static_cast<std::size_t>(2 * s.rowCount + 1)], -s.rowCount);
    }
}

TEST_P(RecorderTest, TableWithMoreColumnsIsCutToTwo) {
    Rec().SetMatrix("X", Rows({{0, 1, 2}}));
    Rec().Set("WarmUp", 2);
    Rec().Set("Input", 7);
    Rec().Step();
    EXPECT_EQ(Rec().GetMatrix("X"), Rows({{0, 1}, {1, 7}}));
}

// A row whose append the host cannot make room for waits in the block and goes in, under its own
// number, on the next step that can grow the table; a clear drops it with the rows before it.
TEST_P(RecorderTest, RowTheHostCannotMakeRoomForWaitsForTheNextStep) {
    struct Step {
        bool noMemory;  // the host cannot grow the table in this step
        double input;
        bool clear;
        int32_t rowCount;
        int hasRoom;
        Matrix x;  // after the step
    };
    // Recorded(n) followed by rows [n, v], [n + 1, w], ...
    const auto recordedThen = [](int32_t n, std::initializer_list<double> values) {
        Matrix m = Recorded(n);
        for (const double v : values) {
            m.cells.push_back(m.rows);
            m.cells.push_back(v);
            ++m.rows;
        }
        return m;
    };
    const struct {
        const char* name;
        int32_t startRows;
        std::vector<Step> steps;
    } scenarios[] = {
        {"delayed",
         2,
         {
             {true, 5, false, 2, 1, Recorded(2)},
             {true, 6, false, 2, 1, Recorded(2)},
             {false, 7, false, 4, 1, Rows({{0, 0}, {1, 10}, {2, 5}, {3, 6}, {4, 7}})},
         }},
        {"cleared",
         2,
         {
             {true, 5, true, 2, 1, Shape(0, 2)},
             {false, 6, false, 0, 1, Shape(0, 2)},
             {false, 7, false, 0, 1, Shape(0, 2)},
             {false, 8, false, 0, 1, Rows({{0, 8}})},
         }},
        // The waiting rows count for the room flag: the second one is the table's row 100.
        {"atTheLimit",
         99,
         {
             {true, 5, false, 99, 1, Recorded(99)},
             {true, 6, false, 99, 0, Recorded(99)},
             {false, 7, false, 101, 0, recordedThen(99, {5, 6, 7})},
         }},
    };
    for (const auto& scenario : scenarios) {
        // A fresh block for each: a table that an earlier scenario grew may keep the host's room
        // for its rows, and an append into that room needs no memory.
        rec_.emplace(GetParam().plugin, scenario.name);
        if (GetParam().limited) Rec().Set("RowLimit", 100);
        // From a table without spare room, so that every append needs host memory.
        StartRecording(scenario.startRows);
        int step = 0;
        for (const Step& s : scenario.steps) {
            ++step;
            Host::Instance().FailMatrixAllocation(s.noMemory ? 1 : 0);
            Rec().Set("Input", s.input);
            Rec().Set("Clear", s.clear ? 1 : 0);
            Rec().Step();
            Host::Instance().FailMatrixAllocation(0);
            EXPECT_EQ(Rec().Get("RowCount"), s.rowCount) << scenario.name << ", step " << step;
            EXPECT_EQ(Rec().Get("HasRoom"), s.hasRoom) << scenario.name << ", step " << step;
            EXPECT_EQ(Rec().GetMatrix("X"), s.x) << scenario.name << ", step " << step;
        }
    }
    EXPECT_TRUE(Host::Instance().RefusedIndexes().empty()) << "no row is written where the table has none";
}

// A table of 2^31 - 1 rows (of no columns) cannot take one more: the row count wraps in 32 bits,
// the host refuses the negative size, and nothing is written.
TEST_P(RecorderTest, TableAtTheLargestRowCountIsNotGrown) {
    const Matrix largest = Shape(std::numeric_limits<int32_t>::max(), 0);
    Rec().SetMatrix("X", largest);
    Rec().Set("WarmUp", 2);
    Rec().Set("Input", 5);
    Rec().Step();
    EXPECT_EQ(Rec().GetMatrix("X"), largest);
    EXPECT_EQ(Rec().Get("RowCount"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Rec().Get("HasRoom"), 0);
    EXPECT_TRUE(Host::Instance().RefusedIndexes().empty());
}

INSTANTIATE_TEST_SUITE_P(Recorders, RecorderTest, ::testing::ValuesIn(Recorders),
                         [](const auto& p) { return std::string(p.param.plugin); });

class LimitedRecorderTest : public ModelTest {};

TEST_F(LimitedRecorderTest, RowLimitOnlyReportsAndFullStaysAfterClear) {
    const struct {
        int rowLimit;
        int firstFullRow;  // the row whose append finds the limit reached
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        ModelBlock rec("limitrecordera", "limit" + std::to_string(c.rowLimit));
        rec.Set("RowLimit", c.rowLimit);
        rec.Set("WarmUp", 2);
        for (int row = 0; row <= c.firstFullRow + 1; ++row) {
            rec.Step();
            const bool reached = row >= c.firstFullRow;
            EXPECT_EQ(rec.Get("HasRoom"), reached ? 0 : 1) << "limit " << c.rowLimit << ", row " << row;
            EXPECT_EQ(rec.Get("Full"), reached ? 1 : 0) << "limit " << c.rowLimit << ", row " << row;
            EXPECT_EQ(rec.GetMatrix("X")->rows, row + 1) << "limit " << c.rowLimit;
        }
    }

    // Full, once raised, survives a clear; the room flag comes back with the new, short table.
    ModelBlock rec("limitrecordera", "cleared");
    rec.Set("RowLimit", 2);
    rec.SetMatrix("X", Recorded(2));
    rec.Set("WarmUp", 2);
    rec.Set("Clear", 1);
    rec.Step();
    EXPECT_EQ(rec.Get("Full"), 1);
    EXPECT_EQ(rec.GetMatrix("X"), Shape(0, 2));
    for (int i = 0; i < 3; ++i) rec.Step();
    EXPECT_EQ(rec.GetMatrix("X")->rows, 1);
    EXPECT_EQ(rec.Get("HasRoom"), 1);
    EXPECT_EQ(rec.Get("Full"), 1);
}

}  // namespace
