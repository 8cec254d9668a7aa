# The rows each benchmark program runs in its smoke test under the sanitizers (bench/CMakeLists.txt),
# as a --benchmark_filter regular expression. A program not named here runs all its rows. The heavy
# ones keep their smallest image sizes; where the size is fixed (4080 x 3072 images, the raw
# developments with their LibRaw and OpenCV baselines) and the rows set their own iteration count,
# they keep one row of each kind at all cores.
set(ZQ_BENCH_SMOKE_FILTER_bench_colour8 "/1600/1200/")
set(ZQ_BENCH_SMOKE_FILTER_bench_combine "/[01]/")
set(ZQ_BENCH_SMOKE_FILTER_bench_driver_pixel "/1600x1200")
set(ZQ_BENCH_SMOKE_FILTER_bench_firewire "1600")
set(ZQ_BENCH_SMOKE_FILTER_bench_halation "^BM_HalationExecute/14/0/|^BM_WholeImagePass/8/0/")
set(ZQ_BENCH_SMOKE_FILTER_bench_modules "/0/")
set(ZQ_BENCH_SMOKE_FILTER_bench_noisereduction "^BM_NrDefaults/0/")
set(ZQ_BENCH_SMOKE_FILTER_bench_rawdevelop
    "^BM_Develop/type:0/bits:14/eight:1/threads:0/|^BM_Develop/type:1/bits:8/eight:0/threads:0/|^BM_(RawDevelopCmd|ThreePlaneCmd|ShiftStrips)/threads:0/")
