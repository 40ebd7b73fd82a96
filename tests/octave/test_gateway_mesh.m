function test_gateway_mesh()
  % A .mesh file (kind 10): two quadrangles over six nodes, the bathymetry
  % as the one item on an undefined time axis of one timestep.
  [dir, cleanup] = gate_files();
  file = fullfile(dir, 'quads.mesh');
  bathymetry = 100 + (0:5)' / 4;
  h = TWOpen(file, 10);
  assert(TWReadProjection(h), 'UTM-32');
  assert([TWReadNumDims(h), TWReadNumElmts(h), TWReadNumNodes(h), TWReadNumLayers(h)], [2 2 6 0]);
  xy = [0 0; 10 0; 20 0; 0 10; 10 10; 20 10];
  nodes = TWReadNodes(h);
  assert(nodes(:, 1:2), xy);
  % Three columns hold the first three nodes of each quadrangle.
  assert(TWReadElmtNodeConnectivity(h), [1 2 5; 2 3 6]);
  elements = TWReadElmts(h);
  assert(elements(:, 1:2), [5 5; 15 5]);
  defs = TWReadItemDefs(h);
  assert(defs(1, 1:6), {'Bathymetry', 'qtyIBathymetry', 'qtyUMetre', int32(0), int32(100187), int32(1000)});
  assert(TWReadTemporalDef(h), [0 1 -1]);
  assert(TWReadTime(h, 0), [1899 12 30 0 0 0]);
  expect_error(@() TWReadTime(h, 1), 'RVXManager:Lib:maxTimeStepExceeded', ...
               'Requesting timestep no: 1  - file has only 1 timesteps (0 to 0)');
  assert(TWReadItemTimestep(h, 1, 0), bathymetry);

  % Deeper by one metre, saved, read back.
  assert(TWWriteItemTimestep(h, 1, 0, bathymetry' - 1), 0);
  assert(TWSave(h), 1);
  TWClose(h);
  h = TWOpen(file, 10);
  assert(TWReadItemTimestep(h, 1, 0), bathymetry - 1);
  TWClose(h);

  % A write goes to a working copy in TMPDIR: without one it fails.
  h = TWOpen(file, 10);
  tmpdir = getenv('TMPDIR');
  setenv('TMPDIR', fullfile(dir, 'missing'));
  restore = onCleanup(@() restore_tmpdir(tmpdir));
  expect_error(@() TWWriteItemTimestep(h, 1, 0, bathymetry), 'RVXManager:Lib:writeItemTimestep:errorWriting', ...
               'Error writing data to file');
  clear restore;
  % The mesh is read from the file at every read: gone, it cannot be read.
  delete(file);
  expect_error(@() TWReadItemTimestep(h, 1, 0), 'RVXManager:Lib:errorUnknown', 'Error reading data from file');
  expect_error(@() TWWriteItemTimestep(h, 1, 0, bathymetry), 'RVXManager:Lib:writeItemTimestep:errorUnknown', ...
               'Error reading data from file');
  TWClose(h);
end

function restore_tmpdir(tmpdir)
  if isempty(tmpdir)
    unsetenv('TMPDIR');
  else
    setenv('TMPDIR', tmpdir);
  end
end
