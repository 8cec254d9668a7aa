# The rows each benchmark program runs in its smoke test under the sanitizers (bench/CMakeLists.txt),
# as a --benchmark_filter regular expression. A program not named here runs all its rows; the
# heavy ones keep their smallest image sizes, or one and all threads where the size is fixed.
set(ZQ_BENCH_SMOKE_FILTER_bench_colour8 "/1600/1200/")
set(ZQ_BENCH_SMOKE_FILTER_bench_combine "/[01]/")
set(ZQ_BENCH_SMOKE_FILTER_bench_driver_pixel "/1600x1200")
set(ZQ_BENCH_SMOKE_FILTER_bench_firewire "1600")
set(ZQ_BENCH_SMOKE_FILTER_bench_halation "/0/")
set(ZQ_BENCH_SMOKE_FILTER_bench_modules "/[01]/")
set(ZQ_BENCH_SMOKE_FILTER_bench_noisereduction "/0/")
set(ZQ_BENCH_SMOKE_FILTER_bench_rawdevelop "^BM_(Develop|RawDevelopCmd|ThreePlaneCmd|ShiftStrips)/.*threads:0")
