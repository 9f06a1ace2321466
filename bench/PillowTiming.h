#pragma once
// Pillow's own timing of a Lanczos resize of a raw BGRX picture file: one
// time in seconds per run, measured inside Python so that the start of the
// interpreter is not counted. Empty when Pillow cannot be run.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<double> PillowLanczosTimes(const std::string& RawPath, int SrcW, int SrcH,
                                              int DstW, int DstH, int Runs)
{
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 -c \""
           "import sys,time\n"
           "from PIL import Image\n"
           "data=open(sys.argv[1],'rb').read()\n"
           "im=Image.frombuffer('RGBX',(" << SrcW << "," << SrcH << "),data,'raw','BGRX',0,1)\n"
           "im.load()\n"
           "t=[]\n"
           "for i in range(" << Runs << "):\n"
           "  s=time.perf_counter(); r=im.resize((" << DstW << "," << DstH << "),Image.LANCZOS); t.append(time.perf_counter()-s)\n"
           "print(' '.join(repr(x) for x in t))\n"
           "\" " << RawPath;
    std::vector<double> times;
    if (FILE* p = popen(cmd.str().c_str(), "r")) {
        double v;
        while (std::fscanf(p, "%lf", &v) == 1)
            times.push_back(v);
        pclose(p);
    }
    return times;
}
