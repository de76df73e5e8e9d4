// The files a run reads and the files its blocks may rewrite (their model files and the backups
// of those), each with what it is to the run. No file may serve a run twice: a block rewriting one
// of the run's inputs, or an output landing where a block keeps its backup, would lose a file in
// a run that seems to succeed.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "blockhost/Diagram.h"
#include "blockhost/OutputFiles.h"
#include "blockhost/RunCommand.h"
#include "blockhost/RunLife.h"
#include "blockhost/RunModelFiles.h"
#include "host/ServicesTemporaryFiles.h"

namespace blockhost {

class RunFiles {
public:
    // Takes the files as they lie before the run, the blocks' model files as `modelFiles` has
    // made them (a copy of a template, or the diagram's). Throws RunRefusal, naming the file and
    // both its roles, when an input is one of the files that the blocks may rewrite, by its name
    // however written or as the same file under another. Two blocks may share a model file.
    // `life`, when given, is asked between files whether a signal came (RunInterrupted): the
    // files of thousands of blocks take a while.
    RunFiles(const Diagram& diagram, const RunOptions& options, const std::filesystem::path& pluginsDir,
             const RunModelFiles& modelFiles, RunLife* life = nullptr);

    // What no output may replace: the files the run reads (but a --load-texts file that is also
    // the --save-texts file) and the files its blocks may rewrite.
    const FileRoles& Guarded() const { return guarded_; }
    // Whether a file that plug-ins registered as temporary must outlive the run all the same: a
    // file the run reads, under any name, or the file that lay at a model file's or backup's name
    // before the run.
    bool Keeps(const std::string& name, const host::FileIdentity& file) const;

private:
    FileRoles guarded_;
    FileRoles inputRoles_;
    std::map<std::filesystem::path, host::FileIdentity> before_;  // what lay at a rewritten name
};

}  // namespace blockhost
