/*
 * Makes the processor, the controller and the process data that the tests drive, and points
 * settings and environment at a temporary folder. A Processor has to be initialized before a
 * Controller connects to it. Connecting joins the two connection points in both directions and
 * then installs the recording handler, and terminate undoes the joins before it ends the
 * controller. Block owns the buffers and lists that its ProcessData points to, so the data is
 * usable only as long as the Block lives.
 */
#include "HostRig.h"

#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace hosttest {

using namespace vst3;

Processor::Processor(bool runLoop)
    : Processor(makeObject<ormel2host::HostApplication>(
          runLoop ? makeObject<ormel2host::RunLoop>() : IPtr<ormel2host::RunLoop>()))
{ }

Processor::Processor(IPtr<ormel2host::HostApplication> context)
    : m_context(std::move(context))
{
    // adopt takes over the reference createInstance returns, while queryAs adds one of its own for
    // m_component. The downcast from FUnknown is unchecked, so it relies on createInstance
    // converting through the IAudioProcessor base.
    FUnknown* const created = KivVstProcess::createInstance();
    m_processor = IPtr<IAudioProcessor>::adopt(static_cast<IAudioProcessor*>(created));
    m_component = queryAs<IComponent>(created);
    m_raw = static_cast<KivVstProcess*>(m_processor.get());
}

Processor::~Processor()
{
    // A test that terminated the processor itself has cleared the flag, so terminate does not run
    // twice.
    if (m_initialized)
        terminate();
}

tresult Processor::initialize()
{
    const tresult result = m_component->initialize(static_cast<IHostApplication*>(m_context.get()));
    // A refused second initialize keeps the flag, because the first one still has to be matched by
    // a terminate.
    m_initialized = m_initialized || result == kResultOk;
    return result;
}

tresult Processor::terminate()
{
    m_initialized = false;
    return m_component->terminate();
}

tresult Processor::setup(double rate, int32 maxBlock, int32 mode)
{
    ProcessSetup setup{mode, kSample32, maxBlock, rate};
    return m_processor->setupProcessing(setup);
}

Controller::Controller()
    : m_controller(IPtr<IEditController>::adopt(static_cast<IEditController*>(KivVstController::createInstance())))
    , m_handler(makeObject<ormel2host::ComponentHandler>())
{ }

Controller::~Controller()
{
    terminate();
}

void Controller::terminate()
{
    // m_component is set only while connected, so the disconnects run once even though the
    // destructor calls terminate again.
    if (m_component) {
        const IPtr<IConnectionPoint> controller = queryAs<IConnectionPoint>(m_controller.get());
        m_component->disconnect(controller.get());
        controller->disconnect(m_component.get());
        m_component.reset();
    }
    m_controller->terminate();
}

tresult Controller::initialize(ormel2host::HostApplication& context)
{
    return m_controller->initialize(static_cast<IHostApplication*>(&context));
}

void Controller::connect(Processor& processor)
{
    const IPtr<IConnectionPoint> component = queryAs<IConnectionPoint>(processor.component());
    const IPtr<IConnectionPoint> controller = queryAs<IConnectionPoint>(m_controller.get());
    // A failed assertion returns from connect alone, with m_component still null, and the calling
    // test goes on.
    ASSERT_EQ(component->connect(controller.get()), kResultOk);
    ASSERT_EQ(controller->connect(component.get()), kResultOk);
    m_component = component;
    m_controller->setComponentHandler(m_handler.get());
}

Block::Block()
{
    context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
        ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
    context.sampleRate = 44100.0;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}

ProcessData& Block::prepare(int32 frames, int32 inChannels, int32 outChannels)
{
    // At least one sample is allocated, so the channel pointers stay valid for a block of 0
    // frames; numSamples still carries the 0.
    const auto size = static_cast<std::size_t>(std::max(frames, 1));
    m_out.assign(static_cast<std::size_t>(outChannels), std::vector<float>(size, 0.0f));
    m_in.assign(static_cast<std::size_t>(inChannels), std::vector<float>(size, 0.0f));
    m_outPointers.clear();
    m_inPointers.clear();
    for (auto& channel : m_out)
        m_outPointers.push_back(channel.data());
    for (std::size_t c = 0; c < m_in.size(); ++c) {
        // The whole part names the channel and the fraction the frame: channel 1, frame 100 holds
        // 2 + 0.0001 = 2.0001.
        for (std::size_t i = 0; i < size; ++i)
            m_in[c][i] = static_cast<float>(c + 1) + static_cast<float>(i) / 1e6f;
        m_inPointers.push_back(m_in[c].data());
    }
    m_outBus = AudioBusBuffers{};
    m_outBus.numChannels = outChannels;
    m_outBus.channelBuffers32 = m_outPointers.empty() ? nullptr : m_outPointers.data();
    m_inBus = AudioBusBuffers{};
    m_inBus.numChannels = inChannels;
    m_inBus.channelBuffers32 = m_inPointers.empty() ? nullptr : m_inPointers.data();

    m_data = ProcessData{};
    m_data.processMode = kRealtime;
    m_data.symbolicSampleSize = kSample32;
    m_data.numSamples = frames;
    // Zero channels means no bus at all, with a null bus pointer, not a bus without channels.
    m_data.numInputs = inChannels > 0 ? 1 : 0;
    m_data.numOutputs = outChannels > 0 ? 1 : 0;
    m_data.inputs = inChannels > 0 ? &m_inBus : nullptr;
    m_data.outputs = outChannels > 0 ? &m_outBus : nullptr;
    // The lists are passed on as they stand; prepare does not clear them, so a caller reusing the
    // Block must.
    m_data.inputParameterChanges = &changes;
    m_data.inputEvents = &events;
    m_data.outputEvents = &outputEvents;
    m_data.processContext = &context;
    return m_data;
}

IsolatedSettings::IsolatedSettings(std::optional<std::string> programFiles)
{
    // Copied into a string, since setenv may invalidate the pointer getenv returned. If the
    // variable was unset the optional stays empty, and the destructor unsets it again.
    if (const char* previous = std::getenv("ProgramFiles"))
        m_previousProgramFiles = previous;
    if (programFiles)
        setenv("ProgramFiles", programFiles->c_str(), 1);
    else
        unsetenv("ProgramFiles");
    // QSettings has no getter for its path, so the standard configuration folder is remembered as
    // the one to restore.
    m_previousSettingsPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_folder.path()));
}

IsolatedSettings::~IsolatedSettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_previousSettingsPath));
    if (m_previousProgramFiles)
        setenv("ProgramFiles", m_previousProgramFiles->c_str(), 1);
    else
        unsetenv("ProgramFiles");
}

void IsolatedSettings::setContent(const std::string& key, const std::string& folder)
{
    QSettings settings(QStringLiteral("Kivvora"), QStringLiteral("Ormel!2"));
    settings.setValue(QString::fromStdString(key), QString::fromStdString(folder));
    settings.sync();
}

void writeDemoContent(const std::string& folder)
{
    ormel2test::writeFile(folder + "/Ormel2.big", ormel2test::demoArchive());
}

} // namespace hosttest
