function test_gateway_grid()
  % rvx grid files (kinds 100 to 103): an rvx0 time series of one cell and an
  % rvx2 grid of 4 x 3 cells, against what make_gate_files wrote.
  [dir, cleanup] = gate_files();
  value = @(t, n) 100 + 10 * t + (0:n - 1)' / 4;
  noMesh = 'The file seems not to have an unstructured grid (rvxu file)';
  noNodes = 'Node information not available for regular grids';

  %% rvx2: columns (XMin, YMin, ZMin), (DX, DY, DZ), (XCount, YCount, ZCount).
  file = fullfile(dir, 'grid.rvx2');
  h = TWOpen(file, 102);
  assert(TWReadNumDims(h), 2);
  assert(TWReadRegSizes(h), [4 3]);
  assert(TWReadElmts(h), [5 25 4; -10 50 3; 0 0 0]);
  assert([TWReadNumElmts(h), TWReadNumNodes(h), TWReadNumLayers(h)], [0 0 0]);
  assert(TWReadProjection(h), 'UTM-32');
  assert(TWReadItemDefs(h), {'Wave height', 'qtyISignificantWaveHeight', 'qtyUMetre', int32(1), int32(100103), ...
                             int32(1000), -999});
  assert(TWReadTemporalDef(h), [1 2 3600]);
  expect_error(@() TWReadNodes(h), 'RVXManager:Lib:wrongFileType', noNodes);
  expect_error(@() TWReadElmtNodeConnectivity(h), 'RVXManager:Lib:wrongFileType', noMesh);
  assert(TWReadItemTimestep(h, 1, 0), value(0, 12));
  expected = value(1, 12);
  expected(6) = -999;
  assert(TWReadItemTimestep(h, 1, 1), expected);
  expect_error(@() TWReadItemTimestep(h, 1, 2), 'RVXManager:Lib:maxTimeStepExceeded', ...
               'Requesting timestep no: 2  - file has only 2 timesteps (0 to 1)');
  expect_error(@() TWWriteItemTimestep(h, 1, 0, zeros(20, 1)), 'RVXManager:Lib:writeItemTimestep:wrongSize', ...
               'Error: wrong size of input data (should have size 12)');
  % A grid's values come as a 4 x 3 matrix as readily as a column.
  written = reshape(1:12, 4, 3) * 1.5;
  assert(TWWriteItemTimestep(h, 1, 0, written), 0);
  assert(TWSave(h), 1);
  TWClose(h);
  h = TWOpen(file, 102);
  assert(TWReadItemTimestep(h, 1, 0), written(:));
  assert(TWReadItemTimestep(h, 1, 1), expected);
  TWClose(h);

  %% rvx0: a time series has no spatial axes and one value per timestep.
  h = TWOpen(fullfile(dir, 'series.rvx0'), 100);
  assert(TWReadNumDims(h), 0);
  assert(TWReadRegSizes(h), zeros(1, 0));
  assert(TWReadElmts(h), zeros(3, 3));
  assert(TWReadTemporalDef(h), [1 3 3600]);
  assert(TWReadTime(h, 2), [1899 12 30 2 0 0]);
  assert(arrayfun(@(t) TWReadItemTimestep(h, 1, t), 0:2), [100 -999 120]);
  expect_error(@() TWReadNodes(h), 'RVXManager:Lib:wrongFileType', noNodes);
  assert(TWWriteItemTimestep(h, 1, 1, 42), 0);
  assert(TWSave(h), 1);
  TWClose(h);
  h = TWOpen(fullfile(dir, 'series.rvx0'), 100);
  assert(TWReadItemTimestep(h, 1, 1), 42);
  TWClose(h);
end
