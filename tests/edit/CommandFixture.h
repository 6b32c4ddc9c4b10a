#pragma once

// The project fixture with scripted answers for the commands' dialogs, a
// check of exact undo and redo through the saved project text, and a log
// recorder.
#include "ProjectFixture.h"

#include "edit/CommandLinks.h"

#include <deque>
#include <optional>

namespace CommandTest {

// Answers the commands' dialogs from queued values; an empty queue (or an
// empty optional) cancels. Records what each dialog was shown with.
struct ScriptedDialog : Edit::CommandDialogLink {
    std::deque<std::optional<int>> frameAnswers;
    std::deque<std::optional<std::wstring>> textAnswers;
    std::deque<std::optional<double>> numberAnswers;
    std::deque<std::optional<std::pair<std::wstring, std::wstring>>> nameAnswers;
    std::deque<bool> confirmAnswers;

    std::vector<std::wstring> titles;
    std::vector<int> shownFrames;
    std::vector<std::wstring> shownTexts;
    std::vector<double> shownNumbers;
    std::vector<std::pair<std::wstring, std::wstring>> shownNames;
    std::vector<std::wstring> questions;
    std::vector<std::wstring> errors;

    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::optional<T> answer = queue.front();
        queue.pop_front();
        return answer;
    }

    bool inputFrameLength(const std::wstring& title, int rate, int scale, int& frames) override
    {
        titles.push_back(title);
        shownFrames.push_back(frames);
        std::optional<int> answer = next(frameAnswers);
        if (answer)
            frames = *answer;
        return answer.has_value();
    }
    bool inputText(const std::wstring& title, std::wstring& text) override
    {
        titles.push_back(title);
        shownTexts.push_back(text);
        std::optional<std::wstring> answer = next(textAnswers);
        if (answer)
            text = *answer;
        return answer.has_value();
    }
    bool inputNumber(const std::wstring& title, const std::wstring& label, double& value, double minimum,
                     double maximum) override
    {
        titles.push_back(title + L"|" + label);
        shownNumbers.push_back(value);
        std::optional<double> answer = next(numberAnswers);
        if (answer)
            value = *answer;
        return answer.has_value();
    }
    bool inputNameLabel(const std::wstring& title, const std::wstring& nameLabel,
                        const std::vector<std::wstring>& labels, std::wstring& name, std::wstring& label) override
    {
        titles.push_back(title + L"|" + nameLabel);
        shownNames.emplace_back(name, label);
        auto answer = next(nameAnswers);
        if (answer) {
            name = answer->first;
            label = answer->second;
        }
        return answer.has_value();
    }
    bool showConfirm(const std::wstring& text, bool okDefault) override
    {
        questions.push_back(text);
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void showError(const std::wstring& text) override { errors.push_back(text); }
};

// Every log line written while it lives.
struct LogRecorder {
    std::vector<std::string> lines;
    LogRecorder()
    {
        System::Log::setSink(
            [this](const System::Log::Type&, const char*, const char* text) { lines.push_back(text); });
    }
    ~LogRecorder() { System::Log::resetSink(); }
    bool contains(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

struct CommandFixture : ProjectTest::ProjectFixture {
    ScriptedDialog dialog;

    CommandFixture() { service.commandLinks.dialog = &dialog; }
    ~CommandFixture() override { service.commandLinks = {}; }

    // The saved project without the focus mark: the focus object is view
    // state that no undo step holds.
    std::string modelText()
    {
        std::string text = saveText();
        const std::string mark = "focus=1\r\n";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.erase(at, mark.size());
        return text;
    }

    // Runs the command, then checks that it made exactly one step and that
    // undo gives back the saved text of before and redo the text of after,
    // twice over.
    template <typename F>
    void runWithUndo(F&& run)
    {
        const std::string before = modelText();
        const size_t steps = scene().undoSteps.steps.size();
        run();
        const std::string after = modelText();
        ASSERT_NE(before, after) << "the command changed nothing";
        ASSERT_EQ(scene().undoSteps.steps.size(), steps + 1);
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_EQ(modelText(), before);
            undo.redo();
            EXPECT_EQ(modelText(), after);
        }
    }

    // Runs a command that must leave the project as it was, without a step.
    template <typename F>
    void runUnchanged(F&& run)
    {
        const std::string before = modelText();
        const size_t steps = scene().undoSteps.steps.size();
        run();
        EXPECT_EQ(modelText(), before);
        EXPECT_EQ(scene().undoSteps.steps.size(), steps);
    }

    Effect::EffectItemNumber& numberX(const Edit::ObjectPtr& object, size_t effect = 0)
    {
        return *static_cast<Effect::EffectItemNumber*>(object->effects.at(effect)->items.at(0));
    }

    // Gives X of the first effect a per-point movement with these values.
    void setMoving(const Edit::ObjectPtr& object, std::vector<double> points)
    {
        Effect::EffectItemNumber& x = numberX(object);
        x.setMovement(registry.service.findMovement(L"直線移動").movement.get());
        x.values.clear();
        for (double p : points)
            x.values.push_back(static_cast<int32_t>(p * x.scale));
    }

    std::vector<double> pointValues(const Edit::ObjectPtr& object)
    {
        Effect::EffectItemNumber& x = numberX(object);
        std::vector<double> out;
        for (size_t i = 0; i < x.values.size(); ++i)
            out.push_back(x.getPointValue(static_cast<int32_t>(i)));
        return out;
    }
};

} // namespace CommandTest
