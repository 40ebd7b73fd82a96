function ratio = bench_gateway_read(file, reps)
  % Reading one timestep of an item through the gateway against reading the
  % same values from the same file with octave-netcdf's ncread, in one Octave
  % process; prints the medians and the ratio (budget: at most 1.5).
  %
  % The gateway gives the item's undefined value where ncread gives NaN (the
  % file's _FillValue): the check compares them with that mapping.
  %
  % This runs inside Octave, so it is a script rather than a Google Benchmark
  % program. By hand, from the repository after a release build:
  %   build/release/tests/octave/make_gate_files --big /tmp/big.rvxu 1000000
  %   octave-cli --path build/release/scriptgate/mex --path bench/octave \
  %     --eval "bench_gateway_read('/tmp/big.rvxu')"
  if nargin < 2
    reps = 15;
  end
  pkg load netcdf;
  h = TWOpen(file, 200);
  defs = TWReadItemDefs(h);
  variable = strrep(defs{1, 1}, ' ', '_');
  undefined = defs{1, 7};
  n = TWReadNumElmts(h);

  % Both once before timing, and the same values from both.
  a = TWReadItemTimestep(h, 1, 0);
  b = ncread(file, variable, [1 1], [Inf 1]);
  assert(numel(a), n);
  a(a == undefined) = NaN;
  assert(isequaln(a, double(b)), 'the gateway and ncread give different values');

  [gate, gateCpu, nc, ncCpu] = deal(zeros(reps, 1));
  for k = 1:reps
    c0 = cputime(); t0 = tic();
    a = TWReadItemTimestep(h, 1, 0);
    gate(k) = toc(t0); gateCpu(k) = cputime() - c0;
    c0 = cputime(); t0 = tic();
    b = ncread(file, variable, [1 1], [Inf 1]);
    nc(k) = toc(t0); ncCpu(k) = cputime() - c0;
  end
  TWClose(h);
  ratio = median(gate) / median(nc);
  printf('%d values (%d undefined), %d runs each (medians)\n', n, sum(isnan(a)), reps);
  printf('  TWReadItemTimestep  wall %8.2f ms   cpu %8.2f ms\n', 1e3 * median(gate), 1e3 * median(gateCpu));
  printf('  ncread              wall %8.2f ms   cpu %8.2f ms\n', 1e3 * median(nc), 1e3 * median(ncCpu));
  printf('  ratio gateway / ncread: wall %.2f, cpu %.2f (budget 1.5)\n', ratio, median(gateCpu) / median(ncCpu));
end
