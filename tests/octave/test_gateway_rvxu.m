function test_gateway_rvxu()
  % Every function on rvxu files with values on elements, on nodes and on a
  % layered mesh, against what make_gate_files wrote; writing, saving and
  % reading back.
  [dir, cleanup] = gate_files();
  value = @(item, t, n) 100 * item + 10 * t + (0:n - 1)' / 4;
  % The flat mesh: node (i, j) at (500000 + 10 i, 6000000 + 5 j, -1 - i - j).
  [I, J] = ndgrid(0:2, 0:1);
  nodes = [500000 + 10 * I(:), 6000000 + 5 * J(:), -1 - I(:) - J(:)];
  conn = [1 2 5; 1 5 4; 2 3 6; 2 6 5];
  centres = (nodes(conn(:, 1), :) + nodes(conn(:, 2), :) + nodes(conn(:, 3), :)) / 3;

  %% Values on elements, calendar axis from 2026-03-01 06:30 in 30 minutes.
  file = fullfile(dir, 'elements.rvxu');
  h = TWOpen(file, 200);
  assert(TWGetFileName(h), file);
  assert(TWReadProjection(h), 'UTM-32');
  assert([TWReadNumDims(h), TWReadNumElmts(h), TWReadNumNodes(h), TWReadNumLayers(h)], [2 4 6 0]);
  assert(TWReadNodes(h), nodes);
  assert(TWReadElmtNodeConnectivity(h), conn);
  assert(TWReadElmts(h), centres, 1e-9);
  assert(TWReadRegSizes(h), zeros(1, 0));
  assert(TWReadItemDefs(h), {'Water level', 'qtyIWaterLevel', 'qtyUMetre', int32(1), int32(100100), int32(1000), -999; ...
                             'Current speed', 'qtyICurrentSpeed', 'qtyUMetrePerSecond', int32(1), int32(100300), int32(2000), -999});
  assert(TWReadTemporalDef(h), [3 3 1800]);
  assert(TWReadTemporalStartEnd(h), [2026 3 1 6 30 0]);
  assert(TWReadTime(h, 2), [2026 3 1 7 30 0]);
  for t = 0:2
    assert(TWReadItemTimestep(h, 1, t), value(1, t, 4));
  end
  % The undefined value reads as itself.
  assert(TWReadItemTimestep(h, 2, 1), [200 + 10 + [0; 0.25]; -999; 210.75]);

  timestepText = @(t) sprintf('Requesting timestep no: %d  - file has only 3 timesteps (0 to 2)', t);
  itemText = @(i) sprintf('Requesting item no: %d  - file has only 2 items', i);
  % item, timestep, the check that fails, its text
  cases = {3, 0, 'Item', itemText(3); 0, 0, 'Item', itemText(0); -1, 0, 'Item', itemText(-1); ...
           1, 3, 'Timestep', timestepText(3); 2, -1, 'Timestep', timestepText(-1)};
  for k = 1:rows(cases)
    [item, t, what, text] = cases{k, :};
    readId = ['RVXManager:Lib:max' strrep(what, 'Timestep', 'TimeStep') 'Exceeded'];
    writeId = ['RVXManager:Lib:writeItemTimestep:max' what 'Exceeded'];
    expect_error(@() TWReadItemTimestep(h, item, t), readId, text);
    expect_error(@() TWWriteItemTimestep(h, item, t, zeros(4, 1)), writeId, text);
  end
  expect_error(@() TWReadTime(h, 3), 'RVXManager:Lib:maxTimeStepExceeded', timestepText(3));
  expect_error(@() TWWriteItemTimestep(h, 1, 0, zeros(5, 1)), 'RVXManager:Lib:writeItemTimestep:wrongSize', ...
               'Error: wrong size of input data (should have size 4)');
  expect_error(@() TWWriteItemTimestep(h, 1, 0, int32([1 2 3 4])), 'RVXManager:Lib:writeItemTimestep:wrongType', ...
               'Error: input data must be a real double array');

  % Write two timesteps (any shape with four values), save, and read back in
  % a fresh handle; the other timesteps stay.
  assert(TWWriteItemTimestep(h, 1, 1, [-1 -2; -3 -4]), 0);
  assert(TWWriteItemTimestep(h, 2, 2, (1:4)' * 0.5), 0);
  assert(TWReadItemTimestep(h, 1, 1), [-1; -3; -2; -4]);
  assert(TWSave(h), 1);
  TWClose(h);
  h = TWOpen(file, 200);
  assert(TWReadItemTimestep(h, 1, 1), [-1; -3; -2; -4]);
  assert(TWReadItemTimestep(h, 2, 2), (1:4)' * 0.5);
  assert(TWReadItemTimestep(h, 1, 0), value(1, 0, 4));

  % Saving under another name leaves the first file as it was.
  copy = fullfile(dir, 'copy.rvxu');
  TWSetFileName(h, copy);
  assert(TWGetFileName(h), copy);
  assert(TWWriteItemTimestep(h, 1, 0, [7; 7; 7; 7]), 0);
  assert(TWSave(h), 1);
  TWClose(h);
  h = TWOpen(copy, 200);
  assert(TWReadItemTimestep(h, 1, 0), [7; 7; 7; 7]);
  assert(TWReadItemTimestep(h, 1, 1), [-1; -3; -2; -4]);
  TWClose(h);
  h = TWOpen(file, 200);
  assert(TWReadItemTimestep(h, 1, 0), value(1, 0, 4));
  TWClose(h);
  % A directory that does not exist cannot be saved to.
  h = TWOpen(file, 200);
  target = fullfile(dir, 'no', 'such', 'dir.rvxu');
  TWSetFileName(h, target);
  lastwarn('');
  assert(TWSave(h), 0);
  [msg, id] = lastwarn();
  assert(id, 'RVXManager:Lib:saveFailed');
  assert(strncmp(msg, ['TWSave: ' target ': '], numel(target) + 10), msg);
  TWClose(h);

  %% Values on nodes, relative axis in hours.
  h = TWOpen(fullfile(dir, 'nodes.rvxu'), 203);
  assert(TWReadProjection(h), 'UTM-33');
  defs = TWReadItemDefs(h);
  assert(defs(1, [1 4 5 6 7]), {'Temperature', int32(0), int32(100600), int32(5001), -999});
  assert(TWReadTemporalDef(h), [1 2 3600]);
  assert(TWReadItemTimestep(h, 1, 0), value(1, 0, 6));
  assert(TWReadItemTimestep(h, 1, 1), [value(1, 1, 4); -999; 111.25]);
  expect_error(@() TWWriteItemTimestep(h, 1, 0, zeros(4, 1)), 'RVXManager:Lib:writeItemTimestep:wrongSize', ...
               'Error: wrong size of input data (should have size 6)');
  assert(TWWriteItemTimestep(h, 1, 0, (6:-1:1)'), 0);
  assert(TWSave(h), 1);
  TWClose(h);
  h = TWOpen(fullfile(dir, 'nodes.rvxu'), 203);
  assert(TWReadItemTimestep(h, 1, 0), (6:-1:1)');
  TWClose(h);

  %% A layered mesh: two layers of prisms under two triangles; item 1 is the
  %% z coordinate of every node.
  h = TWOpen(fullfile(dir, 'layered.rvxu'), 200);
  assert([TWReadNumDims(h), TWReadNumElmts(h), TWReadNumNodes(h), TWReadNumLayers(h)], [3 4 12 2]);
  assert(TWReadProjection(h), 'NON-UTM');
  z = repmat([-4; -2; 0], 4, 1);
  xy = kron([0 0; 10 0; 10 10; 0 10], ones(3, 1));
  assert(TWReadNodes(h), [xy, z]);
  prism = @(a, b, c, k) [a b c a b c] * 3 + k + [1 1 1 2 2 2];
  assert(TWReadElmtNodeConnectivity(h), [prism(0, 1, 2, 0); prism(0, 1, 2, 1); prism(0, 2, 3, 0); prism(0, 2, 3, 1)]);
  defs = TWReadItemDefs(h);
  assert(size(defs), [2 7]);
  assert(defs(:, [4 5]), {int32(0), int32(100188); int32(1), int32(100602)});
  assert(TWReadItemTimestep(h, 1, 0), z);
  assert(TWReadItemTimestep(h, 2, 0), value(2, 0, 4));
  assert(TWReadItemTimestep(h, 2, 1), [value(2, 1, 3); -999]);
  TWClose(h);
end
