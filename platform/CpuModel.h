#pragma once

#include <QByteArray>
#include <QString>

// The processor's model name, which tells one machine from another for
// figures measured on it.
namespace CpuModel {

// The model name in a /proc/cpuinfo text: the first "model name" line
// (x86), else "Hardware" or "Processor" (ARM); empty when none is there.
QString fromCpuInfo(const QByteArray &cpuinfo);

// This machine's model name (/proc/cpuinfo on Linux; a Windows backend would
// read the processor's registry entry), the processor architecture when the
// platform does not tell.
QString current();

} // namespace CpuModel
