#include "PluginProcessorBase.h"

void TessaEffectProcessor::generateModPath (bool)
{
}

void TessaEffectProcessor::takeModulationHandOver()
{
}

void TessaEffectProcessor::playModulationPath (int numSamples)
{
    playbackPoint = parameterXY;

    for (int i = 0; i < numSamples; ++i)
    {
        modBuffer.setSample (0, i, parameterXY.x);
        modBuffer.setSample (1, i, parameterXY.y);
    }

    modPosition[0].store (playbackPoint.x);
    modPosition[1].store (playbackPoint.y);
}
