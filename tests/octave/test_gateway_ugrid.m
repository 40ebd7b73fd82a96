function test_gateway_ugrid()
  % A UGRID map file of another model (kind 300), written by the bridge
  % tests' fixture script: a quadrangle and two triangles over six nodes in
  % UTM metres, three hourly timesteps, items on faces and on nodes. The file
  % is read only.
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_dir(dir));
  [status, out] = system(sprintf('"%s" "%s" "%s"', getenv('TW_SYSTEM_PYTHON'), getenv('TW_UGRID_FIXTURES'), dir));
  assert(status == 0, out);
  file = fullfile(dir, 'utm_netcdf4.nc');

  h = TWOpen(file, 300);
  assert(TWGetFileName(h), file);
  assert(TWReadProjection(h), 'EPSG:32632');
  assert([TWReadNumDims(h), TWReadNumElmts(h), TWReadNumNodes(h), TWReadNumLayers(h)], [2 3 6 0]);
  [I, J] = ndgrid(0:2, 0:1);
  nodes = TWReadNodes(h);
  assert(nodes, [512300 + 100 * I(:), 6123400 + 50 * J(:), zeros(6, 1)]);
  % Three columns hold the first three corners of each face.
  assert(TWReadElmtNodeConnectivity(h), [1 2 5; 2 3 6; 2 6 5]);
  defs = TWReadItemDefs(h);
  assert(defs(:, 1)', {'water level', 'current speed', 'mesh2d_bananas'});
  assert(TWReadTemporalDef(h), [3 3 3600]);
  assert(TWReadTime(h, 2), [2026 3 14 8 0 0]);
  % Face t + 1 is undefined at timestep t and reads as the fill value.
  assert(TWReadItemTimestep(h, 1, 1), [1.5; 1.75; -999]);
  assert(TWReadItemTimestep(h, 2, 2), 4 + (0:5)' / 8);

  expect_error(@() TWWriteItemTimestep(h, 1, 0, zeros(3, 1)), 'RVXManager:Lib:writeItemTimestep:errorWriting', ...
               'Error writing data to file');
  lastwarn('');
  assert(TWSave(h), 0);
  [msg, id] = lastwarn();
  assert(id, 'RVXManager:Lib:saveFailed');
  assert(!isempty(strfind(msg, 'read only')), msg);
  TWClose(h);

  % A file of another kind keeps its handle and says why.
  lastwarn('');
  h = TWOpen(fullfile(dir, 'not_netcdf.nc'), 300);
  [msg, id] = lastwarn();
  assert(id, 'RVXManager:Lib:openFailed');
  assert(!isempty(strfind(msg, 'not a netCDF file')), msg);
  assert(TWReadNumElmts(h), 0);
  TWClose(h);
end

function remove_dir(dir)
  confirm_recursive_rmdir(false, 'local');
  rmdir(dir, 's');
end
